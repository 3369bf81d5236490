// Feeds arbitrary bytes to the CSV/TSV file-list import: it must never crash, hang or leak,
// and whatever it builds must be a tree whose every record hangs below a root.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/model/name_fold.h"
#include "core/model/ntfs_files.h"

namespace {

// A file of this process in the temporary folder, with the given extension (which picks the
// separator).
std::string TempFile(const char* extension) {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp ? tmp : "/tmp") + "/quarvel_fuzz_" + std::to_string(getpid()) + extension;
}

void ImportOnce(const std::string& path) {
  auto files = quarvel::TNTFS_FILES::CreateSlow(path);
  files->ProcessMFTRecords();
  files->CalculateDirSizes(true, files->WasCSVFile, files->CSVHasFilesFlag, false, false);
  size_t depth_limit = files->FFileList.size() + 1;
  for (quarvel::PMFT_RECORD r : files->FFileList) {
    size_t depth = 0;
    for (quarvel::PMFT_RECORD p = r; p != nullptr; p = p->ParentMFTRec) {
      if (++depth > depth_limit) std::abort();  // a parent cycle
    }
    (void)quarvel::GetRecordPath(r);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool initialised = [] {
    quarvel::InitNameFoldTable("/nonexistent");
    return true;
  }();
  (void)initialised;
  // The first byte picks the separator through the file name; the rest is the file.
  if (size == 0) return 0;
  static const std::string csv = TempFile(".csv");
  static const std::string tsv = TempFile(".tsv");
  const std::string& path = (data[0] & 1) ? tsv : csv;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data + 1, 1, size - 1, file);
  std::fclose(file);
  ImportOnce(path);
  std::remove(path.c_str());
  return 0;
}
