/*
 * Turns a statx record and an entry name into Windows-style attribute bits, and falls back to
 * FILE_ATTRIBUTE_NORMAL when none of the bits applies.
 */
#include "core/walk/entry_attributes.h"

#include "core/model/record.h"

namespace quarvel {

uint32_t EntryAttributes(const struct statx& stx, std::string_view name, uint64_t alloc) {
  uint32_t attributes = 0;
  const bool link = S_ISLNK(stx.stx_mode);
  if (S_ISDIR(stx.stx_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if (link) attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  if (!name.empty() && name[0] == '.') attributes |= FILE_ATTRIBUTE_HIDDEN;
  if (!link && (stx.stx_mode & 0222) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  if (S_ISREG(stx.stx_mode)) {
    attributes |= FILE_ATTRIBUTE_ARCHIVE;
    // Example: a stx_size of 10000 with alloc 4096 (8 blocks) marks the file sparse, while an
    // equal or larger allocation does not.
    if (alloc < stx.stx_size) attributes |= FILE_ATTRIBUTE_SPARSE_FILE;
  }
  return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

}  // namespace quarvel
