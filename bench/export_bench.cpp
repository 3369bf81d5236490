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

namespace {

using quarvel::PMFT_RECORD;

PMFT_RECORD Add(quarvel::TNTFS_FILES& files, PMFT_RECORD parent, const std::u16string& name,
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

std::u16string Name(const char* prefix, uint64_t n, const char* suffix) {
  std::string s = prefix + std::to_string(n) + suffix;
  return std::u16string(s.begin(), s.end());
}

// Processor time of this process (user and system), which a busy machine does not inflate.
double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double TimeExport(quarvel::FolderTreeModel& model, const std::string& path,
                  const quarvel::FileListExportOptions& options, uint64_t& bytes, double& cpu) {
  auto start = std::chrono::steady_clock::now();
  double cpu_start = CpuSeconds();
  std::string error;
  if (!quarvel::ExportFolderTree(model, path, options, &error)) {
    std::fprintf(stderr, "export failed: %s\n", error.c_str());
    return 0;
  }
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
  PMFT_RECORD root = Add(files, nullptr, u"/data", true, 0, recno);
  for (uint64_t a = 0; a < 100; ++a) {
    PMFT_RECORD top = Add(files, root, Name("project_", a, ""), true, 0, recno);
    for (uint64_t b = 0; b < 100; ++b) {
      PMFT_RECORD dir = Add(files, top, Name("module_", b, ""), true, 0, recno);
      for (uint64_t f = 0; f < 99; ++f) {
        Add(files, dir, Name("source_file_", f, ".cpp"), false, (recno * 7919) % 200000, recno);
      }
    }
  }
  files.CalculateDirSizes(true, false, false, false, false);
  int32_t index = 1;
  files.SetNameSortIndex(root, index);
  std::printf("records: %zu\n", files.FFileList.size());

  quarvel::FolderTreeModel model;
  model.LoadRoots({root});
  model.SetSort({quarvel::kColFolder, false});

  quarvel::FileListExportOptions plain;
  plain.command_line = true;
  quarvel::FileListExportOptions all = plain;
  all.mft_recno = all.all_dates = all.all_sizes = true;
  all.split_filename = all.percent_of_parent = true;

  for (auto& [label, options] :
       {std::pair{"default columns", plain}, std::pair{"all columns", all}}) {
    uint64_t bytes = 0;
    double cpu = 0;
    double seconds = TimeExport(model, folder + "/export_bench.csv", options, bytes, cpu);
    double mb = static_cast<double>(bytes) / 1e6;
    std::printf("%s: %.1f MB in %.3f s wall (%.0f MB/s), %.3f s processor (%.0f MB/s)\n", label, mb,
                seconds, mb / seconds, cpu, mb / cpu);
  }
  std::filesystem::remove(folder + "/export_bench.csv");
  return 0;
}
