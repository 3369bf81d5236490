// Records of a synthetic scan for the benchmarks that start from a tree in memory: folders and
// files added under a parent with sizes, dates and attributes, as a folder walk fills them.
#pragma once

#include <time.h>

#include <cstdint>
#include <string>

#include "core/model/ntfs_files.h"
#include "core/platform/fs_names.h"

namespace quarvel::bench {

inline PMFT_RECORD Add(TNTFS_FILES& files, PMFT_RECORD parent, const std::u16string& name,
                       bool folder, uint64_t size, uint64_t& recno) {
  PMFT_RECORD r = files.NewRecord();
  r->RecNo = recno++;
  r->FileRecFlags = folder ? 3 : 1;
  r->ParentMFTRec = parent;
  r->FileSize = size;
  r->AllocSize = (size + 4095) / 4096 * 4096;
  r->ModifiedDate = r->LastAccessDate = r->CreatedDate =
      44000.0 + static_cast<double>(recno % 3000);
  r->DOSAttrib = folder ? 0x10 : 0x20;
  files.SetRecordName(*r, name);
  files.AddToFileList(r);
  if (folder) files.AddToDirList(r);
  return r;
}

// "prefix<n>suffix".
inline std::u16string Name(const char* prefix, uint64_t n, const char* suffix) {
  return FileNameToUtf16(prefix + std::to_string(n) + suffix);
}

// The tree of about 1,000,000 records the file benchmarks share: 100 x 100 folders under
// "/data" holding 99 files each; every 500th file a second name (hard link) of the one before
// it, every 1000th name with a byte that is not UTF-8. Returns the root.
inline PMFT_RECORD AddSourceTree(TNTFS_FILES& files) {
  uint64_t recno = 5;
  PMFT_RECORD root = Add(files, nullptr, u"/data", true, 0, recno);
  uint64_t n = 0;
  for (uint64_t a = 0; a < 100; ++a) {
    PMFT_RECORD top = Add(files, root, Name("project_", a, ""), true, 0, recno);
    for (uint64_t b = 0; b < 100; ++b) {
      PMFT_RECORD dir = Add(files, top, Name("module_", b, ""), true, 0, recno);
      PMFT_RECORD previous = nullptr;
      for (uint64_t f = 0; f < 99; ++f, ++n) {
        const char* suffix = n % 1000 == 0 ? "\xff.cpp" : ".cpp";
        PMFT_RECORD r =
            Add(files, dir, Name("source_file_", f, suffix), false, (recno * 7919) % 200000, recno);
        if (n % 500 == 499 && previous != nullptr) {
          r->FileSize = previous->FileSize;
          r->AllocSize = previous->AllocSize;
          r->DoNotCountFlag = true;
          files.Links.Add(previous, {1, n, 2});
          files.Links.Add(r, {1, n, 2});
        }
        previous = r;
      }
    }
  }
  return root;
}

// Processor time of this process (user and system), which a busy machine does not inflate.
inline double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace quarvel::bench
