/*
 * Collects the size changes between an earlier scan and the current one for the current sources'
 * counted records. A current file becomes a row when its change was compared and is not kSame.
 * Each current folder pulls in, through the comparison, the subtrees gone from it, and their files
 * become rows. All rows pass one parsed search, are cut to the query's limit and are sorted by the
 * size of the change.
 */
#include "core/views/file_changes.h"

#include <algorithm>

#include "core/filters/filter.h"

namespace quarvel {

namespace {

constexpr uint32_t kCancelCheckInterval = 4096;

// Gives the absolute value as unsigned, so even the most negative int64 maps to its magnitude
// (2^63) without overflow; -5 gives 5.
uint64_t Magnitude(int64_t v) {
  return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

// Orders by magnitude whatever the sign, so a growth of 10 and a shrink of 10 tie and fall back to
// name order.
bool LargerChange(const FileChangeRow& a, const FileChangeRow& b) {
  const uint64_t x = Magnitude(a.change.size);
  const uint64_t y = Magnitude(b.change.size);
  if (x != y) return x > y;
  return a.record->Name() < b.record->Name();
}

}  // namespace

FileChangesResult LargestFileChanges(const ScanComparison& comparison,
                                     const std::vector<const TNTFS_FILES*>& current,
                                     const FileListQuery& query, const std::atomic<bool>& cancel) {
  FileChangesResult result;
  FileListQuery files_only = query;
  // Cleared so that ParseFileSearch does not append the duplicates term, which this view does not
  // apply.
  files_only.dups_only = false;
  const ParsedFileSearch search = ParseFileSearch(files_only);
  FilterPathCache current_paths;
  const auto matches = [&](const TMFT_RECORD* r, FilterPathCache* paths) {
    return MatchesFilters(r, search.filters, search.full_path, true, paths);
  };

  std::vector<FileChangeRow> rows;
  std::vector<const TMFT_RECORD*> stack;
  uint32_t visited = 0;
  for (const TNTFS_FILES* source : current) {
    if (source == nullptr) continue;
    for (const TMFT_RECORD* r : source->FFileList) {
      if (++visited == kCancelCheckInterval) {
        visited = 0;
        if (cancel.load(std::memory_order_relaxed)) {
          result.cancelled = true;
          return result;
        }
      }
      if (r == nullptr || r->Filtered || r->Deleted) continue;
      if (r->IsDirectory()) {
        // The files gone from this folder, also those of the folders gone from it. Their
        // paths are the earlier tree's, which the cache of the current one does not know.
        stack.assign(comparison.RemovedFrom(r).begin(), comparison.RemovedFrom(r).end());
        // Depth-first walk of the removed subtree: folders expand into their non-deleted children
        // and are never rows themselves.
        while (!stack.empty()) {
          const TMFT_RECORD* gone = stack.back();
          stack.pop_back();
          if (gone->IsDirectory()) {
            if (gone->Children == nullptr) continue;
            for (const TMFT_RECORD* child : *gone->Children) {
              if (child != nullptr && !child->Deleted) stack.push_back(child);
            }
            continue;
          }
          const RecordChange* change = comparison.Find(gone);
          if (change == nullptr || !matches(gone, nullptr)) continue;
          rows.push_back({gone, *change});
        }
        continue;
      }
      const RecordChange* change = comparison.Find(r);
      // A change that was not compared marks a file in a folder that one of the scans did not
      // read.
      if (change == nullptr || !change->compared || change->kind == ChangeKind::kSame) continue;
      if (!matches(r, &current_paths)) continue;
      rows.push_back({r, *change});
    }
  }

  // nth_element moves the max_files largest changes to the front in linear time, so only those are
  // sorted below. With 5000 rows and a limit of 1000, 4000 are dropped unsorted.
  if (query.max_files > 0 && rows.size() > static_cast<uint64_t>(query.max_files)) {
    const auto keep = rows.begin() + static_cast<std::ptrdiff_t>(query.max_files);
    std::nth_element(rows.begin(), keep, rows.end(), LargerChange);
    rows.erase(keep, rows.end());
  }
  std::sort(rows.begin(), rows.end(), LargerChange);
  // A signed sum: a file grown by 10 and one shrunk by 10 add up to 0.
  for (const FileChangeRow& row : rows) result.total_change += row.change.size;
  result.rows = std::move(rows);
  return result;
}

}  // namespace quarvel
