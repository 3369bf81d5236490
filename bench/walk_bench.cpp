// Walks one folder the way a scan does (CreateSlow, ProcessMFTRecords, CalculateDirSizes) and
// prints the wall time, the totals and the memory the result holds per entry.
//
//   walk_bench <folder>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/model/name_fold.h"
#include "core/model/ntfs_files.h"

namespace {

// Bytes held by the source's record storage, lists, indexes and Children lists.
uint64_t ResultBytes(const quarvel::TNTFS_FILES& files) {
  uint64_t bytes = files.arena.BytesReserved();
  bytes += files.FFileList.capacity() * sizeof(quarvel::PMFT_RECORD);
  bytes += files.FDirList.capacity() * sizeof(quarvel::PMFT_RECORD);
  bytes += files.FFileListIndex.capacity() * sizeof(int32_t);
  bytes += files.FDirListIndex.capacity() * sizeof(int32_t);
  for (quarvel::PMFT_RECORD r : files.FFileList) {
    if (r != nullptr && r->Children != nullptr) {
      bytes += sizeof(*r->Children) + r->Children->capacity() * sizeof(quarvel::PMFT_RECORD);
    }
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  quarvel::InitNameFoldTable("/nonexistent");
  auto start = std::chrono::steady_clock::now();
  auto files = quarvel::TNTFS_FILES::CreateSlow(argv[1]);
  files->ProcessMFTRecords();
  auto walked = std::chrono::steady_clock::now();
  files->CalculateDirSizes(true, false, false, false, false);
  auto end = std::chrono::steady_clock::now();
  if (files->WasError || files->MFTRoot == nullptr) {
    std::fprintf(stderr, "walk failed: %s\n", files->ErrorMEssage.c_str());
    return 1;
  }
  const quarvel::TMFT_RECORD& root = *files->MFTRoot;
  uint64_t entries = files->FFileList.size();
  uint64_t bytes = ResultBytes(*files);
  std::printf("walk_seconds %.3f\naggregate_seconds %.3f\n",
              std::chrono::duration<double>(walked - start).count(),
              std::chrono::duration<double>(end - walked).count());
  std::printf("files %d\nfolders %d\nsize %llu\nallocated %llu\nentries %llu\n",
              root.SubFoldersNumFiles(), root.SubFoldersNumDirs(),
              static_cast<unsigned long long>(root.SubFoldersTotSize()),
              static_cast<unsigned long long>(root.SubFoldersTotSizeAlloc()),
              static_cast<unsigned long long>(entries));
  std::printf("result_bytes %llu\nbytes_per_entry %.1f\n", static_cast<unsigned long long>(bytes),
              entries ? static_cast<double>(bytes) / static_cast<double>(entries) : 0.0);
  // Leave like du and the headless summary do: the process ends without freeing the tree
  // record by record.
  std::fflush(stdout);
  std::_Exit(0);
}
