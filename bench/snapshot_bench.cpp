// Measures snapshots over synthetic records: builds a tree of about 1,000,000 records (100 x
// 100 folders holding 99 files each; every 500th file a second name of the one before it,
// every 1000th name with bytes that are not UTF-8), writes it as a snapshot and as a CSV file
// list, loads both back as sources and prints bytes per record, write time and both load
// times, each load in a fresh child process. Run twice: with the whole-day dates of the other
// benchmarks, and with nanosecond dates as a folder walk reads them (three distinct dates a record,
// the worst case).
//
//   snapshot_bench [output folder]   (default /dev/shm, to time the code, not the disk)
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/export/file_list_export.h"
#include "core/model/name_fold.h"
#include "core/model/ntfs_files.h"
#include "core/snapshot/snapshot.h"
#include "core/views/folder_tree_model.h"
#include "synthetic_records.h"

namespace {

using quarvel::PMFT_RECORD;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Loads a file as a source the way the scan driver does; the seconds it took, or -1.
double LoadOnce(const std::string& path, size_t expected_records) {
  const auto start = std::chrono::steady_clock::now();
  auto loaded = quarvel::TNTFS_FILES::CreateSlow(path);
  loaded->ProcessMFTRecords();
  const double seconds = Seconds(start);
  // A CSV list of Linux paths adds the "/" above its root.
  if (loaded->WasError || loaded->FFileList.size() < expected_records) {
    std::fprintf(stderr, "%s: %s (%zu records)\n", path.c_str(), loaded->ErrorMEssage.c_str(),
                 loaded->FFileList.size());
    return -1;
  }
  return seconds;
}

// LoadOnce in a child process of its own, so that every load starts from the same memory:
// in one process a later load would reuse the pages an earlier one freed and skip the cost of
// fresh memory that the first one paid.
double TimeLoad(const std::string& path, size_t expected_records) {
  int channel[2];
  if (::pipe(channel) != 0) return -1;
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    ::close(channel[0]);
    const double seconds = LoadOnce(path, expected_records);
    const bool sent = ::write(channel[1], &seconds, sizeof seconds) == sizeof seconds;
    ::_exit(sent ? 0 : 1);
  }
  ::close(channel[1]);
  double seconds = -1;
  if (::read(channel[0], &seconds, sizeof seconds) != sizeof seconds) seconds = -1;
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return seconds;
}

int Measure(const std::string& folder, bool nanosecond_dates) {
  quarvel::TNTFS_FILES files;
  PMFT_RECORD root = quarvel::bench::AddSourceTree(files);
  if (nanosecond_dates) {
    for (PMFT_RECORD r : files.FFileList) {
      const auto k = static_cast<int64_t>(r->RecNo);
      r->ModifiedDate = quarvel::DateTimeFromUnix(1600000000 + k * 37, (k * 104729) % 1000000000);
      r->LastAccessDate = quarvel::DateTimeFromUnix(1700000000 + k, (k * 7919) % 1000000000);
      r->CreatedDate = quarvel::DateTimeFromUnix(1500000000 + k * 3, (k * 15485863) % 1000000000);
    }
  }
  files.CalculateDirSizes(true, false, false, false, false);
  files.MFTRoot = root;
  const size_t records = files.FFileList.size();
  std::printf("%s dates, %zu records\n", nanosecond_dates ? "nanosecond" : "whole-day", records);

  const std::string snapshot = folder + "/snapshot_bench.qvsnap";
  const std::string csv = folder + "/snapshot_bench.csv";
  std::string error;
  auto start = std::chrono::steady_clock::now();
  if (!quarvel::WriteSnapshot({{&files, {.itempath = "/data"}}}, snapshot, error)) {
    std::fprintf(stderr, "snapshot failed: %s\n", error.c_str());
    return 1;
  }
  const double write_seconds = Seconds(start);
  const auto snapshot_bytes = std::filesystem::file_size(snapshot);
  std::printf("  snapshot: %.1f MB, %.1f bytes a record, written in %.3f s\n",
              static_cast<double>(snapshot_bytes) / 1e6,
              static_cast<double>(snapshot_bytes) / static_cast<double>(records), write_seconds);

  int32_t index = 1;
  files.SetNameSortIndex(root, index);
  quarvel::FolderTreeModel model;
  model.LoadRoots({root});
  model.SetSort({quarvel::kColFolder, false});
  quarvel::FileListExportOptions options;
  options.command_line = true;
  if (!quarvel::ExportFolderTree(model, csv, options, &error)) {
    std::fprintf(stderr, "CSV export failed: %s\n", error.c_str());
    return 1;
  }
  std::printf("  CSV file list: %.1f MB\n",
              static_cast<double>(std::filesystem::file_size(csv)) / 1e6);

  const double snapshot_load = TimeLoad(snapshot, records);
  const double csv_load = TimeLoad(csv, records);
  std::filesystem::remove(snapshot);
  std::filesystem::remove(csv);
  if (snapshot_load < 0 || csv_load < 0) return 1;
  std::printf("  load: snapshot %.3f s, CSV %.3f s (%.1fx faster)\n", snapshot_load, csv_load,
              csv_load / snapshot_load);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : "/dev/shm";
  quarvel::InitNameFoldTable("/nonexistent");
  return Measure(folder, false) != 0 || Measure(folder, true) != 0 ? 1 : 0;
}
