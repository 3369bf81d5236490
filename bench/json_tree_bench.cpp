// Measures the JSON tree export and import over synthetic records: builds a tree of about
// 1,000,000 records (100 x 100 folders holding 99 files each; every 500th file a second name
// of the one before it, every 1000th name with bytes that are not UTF-8), writes it as a
// .json tree, reads that file back as a source, and prints megabytes per second of each.
//
//   json_tree_bench [output folder] [--keep]   (default /dev/shm, to time the code, not the disk)
//
// --keep leaves json_tree_bench.json in the folder for bench/json_bench.sh, which times ncdu
// and gdu on the same file.
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/export/json_tree_export.h"
#include "core/model/name_fold.h"
#include "core/model/ntfs_files.h"
#include "core/platform/fs_names.h"
#include "synthetic_records.h"

namespace {

using quarvel::PMFT_RECORD;
using quarvel::bench::CpuSeconds;

// Processor time spent in the program itself (not in the kernel: page faults of fresh
// memory, reading the file).
double UserSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
}

struct Timer {
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  double cpu = CpuSeconds();
  double user = UserSeconds();
  void Report(const char* label, uint64_t bytes) const {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
    const double processor = CpuSeconds() - cpu;
    const double in_program = UserSeconds() - user;
    const double mb = static_cast<double>(bytes) / 1e6;
    std::printf(
        "%s: %.1f MB in %.3f s wall (%.0f MB/s), %.3f s processor (%.0f MB/s), of which "
        "%.3f s in the program (%.0f MB/s)\n",
        label, mb, seconds, mb / seconds, processor, mb / processor, in_program, mb / in_program);
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::string folder = "/dev/shm";
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--keep") == 0) {
      keep = true;
    } else {
      folder = argv[i];
    }
  }
  quarvel::InitNameFoldTable("/nonexistent");
  quarvel::TNTFS_FILES files;
  PMFT_RECORD root = quarvel::bench::AddSourceTree(files);
  files.CalculateDirSizes(true, false, false, false, false);
  std::printf("records: %zu\n", files.FFileList.size());

  const std::string path = folder + "/json_tree_bench.json";
  std::string error;
  {
    Timer timer;
    if (!quarvel::ExportJsonTree(*root, files.Links, path, 0, &error)) {
      std::fprintf(stderr, "export failed: %s\n", error.c_str());
      return 1;
    }
    timer.Report("export", std::filesystem::file_size(path));
  }
  {
    Timer timer;
    auto imported = quarvel::TNTFS_FILES::CreateSlow(path);
    imported->ProcessMFTRecords();
    if (imported->WasError) {
      std::fprintf(stderr, "import failed: %s\n", imported->ErrorMEssage.c_str());
      return 1;
    }
    timer.Report("import", std::filesystem::file_size(path));
    imported->CalculateDirSizes(true, true, true, false, false);
    if (imported->MFTRoot->SubFoldersTotSizeAlloc() != root->SubFoldersTotSizeAlloc() ||
        imported->FFileList.size() != files.FFileList.size()) {
      std::fprintf(stderr, "import gave other totals\n");
      return 1;
    }
  }
  if (!keep) std::filesystem::remove(path);
  return 0;
}
