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

// Processor time of this process (user and system), which a busy machine does not inflate.
inline double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace quarvel::bench
