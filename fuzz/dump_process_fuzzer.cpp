// Processes arbitrary bytes as an MFT dump file: trailer detection, the chunked reader, the
// decoder thread, the deferred pass, orphan removal and size aggregation.
//
// The input is the whole dump file (records, then optionally a "VOLDATA2"/"VOLDATA" trailer).
// It is written to an in-memory file that the engine opens by its /proc path.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/model/name_fold.h"
#include "core/model/ntfs_files.h"

namespace {

int DumpFile() {
  static const int fd = [] {
    quarvel::InitNameFoldTable("/nonexistent");
    return ::memfd_create("dump_process_fuzzer", 0);
  }();
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = DumpFile();
  if (fd < 0 || ::ftruncate(fd, 0) != 0) return 0;
  if (size > 0 && ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  std::unique_ptr<quarvel::TNTFS_FILES> files;
  try {
    files = quarvel::TNTFS_FILES::CreateFromDump("/proc/self/fd/" + std::to_string(fd));
  } catch (const std::exception&) {
    return 0;
  }
  files->ProcessMFTRecords();
  files->CalculateDirSizes(true, false, false, false, false);
  if (files->MFTRoot != nullptr) {
    int32_t index = 1;
    files->SetNameSortIndex(files->MFTRoot, index);
    (void)quarvel::GetRecordPath(files->MFTRoot);
  }
  return 0;
}
