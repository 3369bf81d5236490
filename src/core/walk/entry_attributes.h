// The DOSAttrib bits the directory walk gives an entry from its statx, so that the views'
// attribute letters and the properties of an item on disk say the same thing:
//   FILE_ATTRIBUTE_DIRECTORY      folders;
//   FILE_ATTRIBUTE_REPARSE_POINT  symbolic links;
//   FILE_ATTRIBUTE_HIDDEN         names starting with ".";
//   FILE_ATTRIBUTE_READONLY       folders and files (not links) without any write bit;
//   FILE_ATTRIBUTE_SPARSE_FILE    regular files with fewer bytes allocated than their size;
//   FILE_ATTRIBUTE_ARCHIVE        every regular file (as Windows marks new files);
//   FILE_ATTRIBUTE_NORMAL         an entry that got none of the bits above (a FIFO,
//                                 socket or device node).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string_view>

namespace quarvel {

// alloc: the bytes allocated to the entry (stx_blocks * 512).
uint32_t EntryAttributes(const struct statx& stx, std::string_view name, uint64_t alloc);

}  // namespace quarvel
