// Measures the file list export over synthetic records: builds a tree of about 1,000,000
// records (100 x 100 folders holding 99 files each), then writes it as CSV with the default
// columns and with every optional column, and prints the megabytes written per second.
//
//   export_bench [output folder]        (default /dev/shm, to time the export, not the disk)
#include <time.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/export/file_list_export.h"
#include "core/model/name_fold.h"
#include "core/model/ntfs_files.h"
#include "core/views/folder_tree_model.h"
#include "synthetic_records.h"

namespace {

using quarvel::PMFT_RECORD;
using quarvel::bench::Add;
using quarvel::bench::CpuSeconds;
using quarvel::bench::Name;

// Returns the wall seconds of one ExportFolderTree call and fills cpu with its processor seconds
// and bytes with the written file's size. On failure it prints the error and returns 0, leaving
// bytes and cpu as the caller set them.
double TimeExport(quarvel::FolderTreeModel& model, const std::string& path,
                  const quarvel::FileListExportOptions& options, uint64_t& bytes, double& cpu) {
  auto start = std::chrono::steady_clock::now();
  double cpu_start = CpuSeconds();
  std::string error;
  if (!quarvel::ExportFolderTree(model, path, options, &error)) {
    std::fprintf(stderr, "export failed: %s\n", error.c_str());
    return 0;
  }
  // Both clocks stop before the file size is read, so the stat call is not part of the timing.
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  cpu = CpuSeconds() - cpu_start;
  bytes = std::filesystem::file_size(path);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder = argc > 1 ? argv[1] : "/dev/shm";
  quarvel::InitNameFoldTable("/nonexistent");
  quarvel::TNTFS_FILES files;
  uint64_t recno = 5;
  // The tree holds 1 + 100 + 10,000 + 990,000 = 1,000,101 records: the root, 100 projects, 100
  // modules each, and 99 files per module.
  PMFT_RECORD root = Add(files, nullptr, u"/data", true, 0, recno);
  for (uint64_t a = 0; a < 100; ++a) {
    PMFT_RECORD top = Add(files, root, Name("project_", a, ""), true, 0, recno);
    for (uint64_t b = 0; b < 100; ++b) {
      PMFT_RECORD dir = Add(files, top, Name("module_", b, ""), true, 0, recno);
      for (uint64_t f = 0; f < 99; ++f) {
        // Sizes come from the record number, spread over 0 to 199,999 bytes, so each run writes
        // the same numbers.
        Add(files, dir, Name("source_file_", f, ".cpp"), false, (recno * 7919) % 200000, recno);
      }
    }
  }
  // Folder totals are computed before the model loads the root, so the export sees filled totals.
  files.CalculateDirSizes(true, false, false, false, false);
  int32_t index = 1;
  // SetNameSortIndex numbers the records from 1 through the shared index, which it takes by
  // reference.
  files.SetNameSortIndex(root, index);
  std::printf("records: %zu\n", files.FFileList.size());

  quarvel::FolderTreeModel model;
  model.LoadRoots({root});
  model.SetSort({quarvel::kColFolder, false});

  quarvel::FileListExportOptions plain;
  plain.command_line = true;
  // all starts as a copy of plain, so the two runs differ only in the optional columns they add.
  quarvel::FileListExportOptions all = plain;
  all.mft_recno = all.all_dates = all.all_sizes = true;
  all.split_filename = all.percent_of_parent = true;

  // Both runs write to the same path; the second overwrites the first, and the file is removed at
  // the end.
  for (auto& [label, options] :
       {std::pair{"default columns", plain}, std::pair{"all columns", all}}) {
    uint64_t bytes = 0;
    double cpu = 0;
    double seconds = TimeExport(model, folder + "/export_bench.csv", options, bytes, cpu);
    // Megabytes here are 1,000,000 bytes, for both the size and the rates.
    double mb = static_cast<double>(bytes) / 1e6;
    std::printf("%s: %.1f MB in %.3f s wall (%.0f MB/s), %.3f s processor (%.0f MB/s)\n", label, mb,
                seconds, mb / seconds, cpu, mb / cpu);
  }
  std::filesystem::remove(folder + "/export_bench.csv");
  return 0;
}
