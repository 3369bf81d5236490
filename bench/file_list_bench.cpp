// File list timings on synthetic sources: two sources of 500,000 files each (1,000,000 in
// all, in folders of 1,000), sizes, dates and attributes spread with many equal values:
//
//   file_list_bench [files]
//
// Prints, per column of the file list and per direction: the first load of that order
// (sorting both sources' lists, then the merge), and the load of the top 1,000 once that
// order is sorted (the time a header click or a new search costs; target <= 300 ms). Also
// the time to locate duplicates by name and size and a search-text load over all records.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/model/name_fold.h"
#include "core/model/ntfs_files.h"
#include "core/views/file_list.h"

namespace {

using namespace quarvel;
using Clock = std::chrono::steady_clock;

// There are 14 entries, the last empty, so about one file in 14 gets no extension; each is picked
// with random() % 14.
const char* const kExtensions[] = {".txt", ".jpg", ".png", ".mp4", ".pdf", ".cpp",  ".h",
                                   ".zip", ".iso", ".mp3", ".doc", ".log", ".json", ""};
// Labels are indexed by column number, so their order must follow the file list's column
// numbering.
const char* const kColumnNames[kFileListColumnCount] = {"File Name", "Percent",    "Size",
                                                        "Modified",  "Attributes", "Allocated",
                                                        "Path",      "Dup Count",  "Dup Size"};

// Appends one record to the source's file list, and folders also to its folder list. The root gets
// parent record number 0, folders DOS attribute 0x10 and files 0x20. Names are widened byte by
// byte, so only ASCII names come out as written.
PMFT_RECORD AddRecord(TNTFS_FILES& files, PMFT_RECORD parent, const std::string& name, bool folder,
                      uint64_t recno) {
  PMFT_RECORD r = files.NewRecord();
  r->RecNo = recno;
  r->ParentMFTRec = parent;
  r->ParentRec = parent ? parent->RecNo : 0;
  r->FileRecFlags = folder ? (kRecordInUse | kRecordIsDirectory) : kRecordInUse;
  r->DOSAttrib = folder ? 0x10 : 0x20;
  files.SetRecordName(*r, std::u16string(name.begin(), name.end()));
  files.AddToFileList(r);
  if (folder) files.AddToDirList(r);
  return r;
}

// The seed fixes every name, size and date, so runs compare. Folders and files share one
// record-number counter that starts at 16.
void BuildSource(TNTFS_FILES& files, const std::string& root_name, int count, uint64_t seed) {
  std::mt19937_64 random(seed);
  PMFT_RECORD root = AddRecord(files, nullptr, root_name, true, kRootRecNo);
  PMFT_RECORD folder = nullptr;
  uint64_t recno = 16;
  for (int i = 0; i < count; ++i) {
    // A new folder opens at i = 0, 1000, 2000 and so on, so folder dir3 holds files 3000 to 3999.
    if (i % 1000 == 0)
      folder = AddRecord(files, root, "dir" + std::to_string(i / 1000), true, recno++);
    // The running index i makes every name unique within a source, whatever the random part.
    const std::string name = "file_" + std::to_string(random() % 100000000) + "_" +
                             std::to_string(i) + kExtensions[random() % std::size(kExtensions)];
    PMFT_RECORD r = AddRecord(files, folder, name, false, recno++);
    // A power of ten up to 10^5.999, truncated and rounded down to a multiple of 7, gives many
    // equal sizes. For example, 3000 gives 1000, then 1000 / 7 * 7 = 994, and sizes below 7 become
    // 0.
    r->FileSize = static_cast<uint64_t>(std::pow(10.0, (random() % 6000) / 1000.0)) / 7 * 7;
    // Rounds up to whole 4096-byte units: 994 gives 4096, and 0 stays 0.
    r->AllocSize = (r->FileSize + 4095) / 4096 * 4096;
    r->ModifiedDate = 40000.0 + static_cast<double>(random() % 5000000) / 1000.0;
    // About one file in 50 also gets the hidden bit 0x02.
    if (random() % 50 == 0) r->DOSAttrib |= 0x02;
  }
  files.CalculateDirSizes(true, false, false, false, false);
  files.MFTRoot = root;
}

double Ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int total = argc > 1 ? std::atoi(argv[1]) : 1000000;
  InitNameFoldTable("/nonexistent");
  auto start = Clock::now();
  std::vector<std::unique_ptr<TNTFS_FILES>> sources;
  sources.push_back(std::make_unique<TNTFS_FILES>());
  sources.push_back(std::make_unique<TNTFS_FILES>());
  BuildSource(*sources[0], "/bench/a", total / 2, 42);
  // The second source takes the remainder, so 1,000,001 files split into 500,000 and 500,001.
  BuildSource(*sources[1], "/bench/b", total - total / 2, 43);
  // The index continues from the first source into the second instead of restarting at 1.
  int32_t index = 1;
  for (auto& source : sources) source->SetNameSortIndex(source->MFTRoot, index);
  std::printf("%d files in 2 sources built in %.0f ms\n", total, Ms(start));

  SortedRecordLists lists(kFileListColumnCount);
  lists.Reset({sources[0].get(), sources[1].get()});
  std::atomic<bool> cancel{false};
  FileListQuery query;
  query.max_files = 1000;
  query.dup_method = 1;
  query.sort = {kFlColSize, true};
  start = Clock::now();
  // Going by its label, this first load also locates duplicates, so its time covers both steps.
  FileListResult result = LoadFileList(lists, query, cancel);
  std::printf("locate duplicates (name, size) + first load by Size: %.0f ms\n", Ms(start));

  std::printf("%-12s %-5s %12s %14s\n", "column", "dir", "first [ms]", "top 1000 [ms]");
  double worst = 0;
  for (int column = 0; column < kFileListColumnCount; ++column) {
    for (const bool descending : {true, false}) {
      query.sort = {column, descending};
      start = Clock::now();
      // Checked before the load, so an order that an earlier load already sorted is reported as
      // "(sorted)" and not as a first time.
      const bool sorted = lists.Has(MergeOrderFor(query.sort).comparer);
      result = LoadFileList(lists, query, cancel);
      const double first = Ms(start);
      start = Clock::now();
      // The same query again times only the top-1000 load, now that this order is sorted.
      result = LoadFileList(lists, query, cancel);
      const double top = Ms(start);
      worst = std::max(worst, top);
      if (sorted) {
        std::printf("%-12s %-5s %12s %14.1f\n", kColumnNames[column], descending ? "desc" : "asc",
                    "(sorted)", top);
      } else {
        std::printf("%-12s %-5s %12.0f %14.1f\n", kColumnNames[column], descending ? "desc" : "asc",
                    first, top);
      }
      // Each load should fill max_files rows; fewer means the lists or the sort lost records.
      if (result.rows.size() != 1000) std::printf("  unexpected: %zu rows\n", result.rows.size());
    }
  }
  std::printf("slowest top-1000 load after the first sort: %.1f ms (target <= 300 ms)\n", worst);

  // A search that walks every record: few names match.
  query.sort = {kFlColAllocated, true};
  // Three kinds of term are timed: a plain substring, a wildcard extension and a size condition.
  for (const char* text : {"_123", "*.iso", "s>100M"}) {
    query.search_text = std::u16string(text, text + std::char_traits<char>::length(text));
    // Each term runs against names alone and then against full paths.
    for (const bool match_path : {false, true}) {
      query.match_path = match_path;
      start = Clock::now();
      result = LoadFileList(lists, query, cancel);
      std::printf("search %-8s %-10s %zu rows in %.0f ms\n", text, match_path ? "(path)" : "(name)",
                  result.rows.size(), Ms(start));
    }
  }
  return 0;
}
