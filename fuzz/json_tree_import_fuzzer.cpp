// Feeds arbitrary bytes to the JSON tree import: it must never crash, hang or leak, and what
// it builds when it accepts the input must be a tree whose every record hangs below the root.
// Reads come in pieces of varying size (picked by the first byte), so tokens cross the
// parser's block ends.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/csvimport/json_tree_import.h"
#include "core/model/name_fold.h"
#include "core/model/ntfs_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool initialised = [] {
    quarvel::InitNameFoldTable("/nonexistent");
    return true;
  }();
  (void)initialised;
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 64 * 97;
  const char* text = reinterpret_cast<const char*>(data + 1);
  const size_t length = size - 1;
  size_t at = 0;
  quarvel::TNTFS_FILES files;
  files.WasCSVFile = true;
  files.CSVHasFilesFlag = true;
  std::string error;
  const bool ok = quarvel::ImportJsonTree(
      files,
      [&](char* buffer, size_t room) -> long {
        const size_t n = std::min({room, piece, length - at});
        std::copy(text + at, text + at + n, buffer);
        at += n;
        return static_cast<long>(n);
      },
      length, error);
  if (!ok) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  files.MFTRoot = files.FindRootRecord();
  files.Marks.MarkAncestors(files.FDirList);
  files.CalculateDirSizes(true, true, true, false, false);
  const size_t depth_limit = files.FFileList.size() + 1;
  for (quarvel::PMFT_RECORD r : files.FFileList) {
    size_t depth = 0;
    const quarvel::TMFT_RECORD* top = r;
    for (quarvel::PMFT_RECORD p = r; p != nullptr; p = p->ParentMFTRec) {
      if (++depth > depth_limit) std::abort();  // a parent cycle
      top = p;
    }
    if (top != files.MFTRoot) std::abort();  // a record outside the tree
  }
  return 0;
}
