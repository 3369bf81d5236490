// Feeds arbitrary bytes to the snapshot reader: it must never crash, hang or leak, a refusal
// must say why, and what it accepts must be a model the size aggregation can walk: every
// parent chain finite and every record's parent one of the source's records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/model/ntfs_files.h"
#include "core/snapshot/snapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (uint32_t part = 0; part < 2; ++part) {
    quarvel::TNTFS_FILES files;
    std::string error;
    if (!quarvel::DecodeSnapshotSource(bytes, part, files, error)) {
      if (error.empty()) std::abort();
      continue;
    }
    files.MFTRoot = files.FindRootRecord();
    files.Marks.MarkAncestors(files.FDirList);
    files.CalculateDirSizes(true, files.WasCSVFile, files.CSVHasFilesFlag, false, false);
    const size_t depth_limit = files.FFileList.size() + 1;
    for (quarvel::PMFT_RECORD r : files.FFileList) {
      size_t depth = 0;
      for (quarvel::PMFT_RECORD p = r; p != nullptr; p = p->ParentMFTRec) {
        if (++depth > depth_limit) std::abort();  // a parent cycle
      }
    }
    // Saving what was loaded must work and load again.
    const std::string again = quarvel::EncodeSnapshot({{&files, {}}});
    quarvel::TNTFS_FILES reloaded;
    if (!quarvel::DecodeSnapshotSource(again, 0, reloaded, error)) std::abort();
    if (reloaded.FFileList.size() != files.FFileList.size()) std::abort();
  }
  return 0;
}
