// The File View's largest changes: the files that changed between an earlier scan and the
// current one, the largest size changes first. Files gone since the earlier scan are listed
// by their earlier records (with their earlier paths); files whose size did not change, and
// anything in a folder that one of the scans did not read, are not.
//
// Threads: runs on a worker over the comparison and both scans' records, which must stay
// unchanged meanwhile (a Read job). The rows point into those records.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/model/ntfs_files.h"
#include "core/model/scan_comparison.h"
#include "core/views/file_list.h"

namespace quarvel {

struct FileChangeRow {
  const TMFT_RECORD* record = nullptr;  // the current file, or the earlier one when removed
  RecordChange change;
};

struct FileChangesResult {
  std::vector<FileChangeRow> rows;  // the largest size changes, whatever their sign, first
  int64_t total_change = 0;         // the sum of the rows' size changes
  bool cancelled = false;           // stopped early: the rows are not the whole answer
};

// The files of the current sources (counted ones: not filtered out or removed since the scan)
// whose size changed, and the files gone from their folders, that match the query's search
// text (in the filter language, on names or paths as it says); at most query.max_files of them
// (below 1: all). Checks cancel every few thousand records.
FileChangesResult LargestFileChanges(const ScanComparison& comparison,
                                     const std::vector<const TNTFS_FILES*>& current,
                                     const FileListQuery& query, const std::atomic<bool>& cancel);

}  // namespace quarvel
