// The file search list without a window: which records it lists, in which order, with which
// duplicate child rows and totals. The window's model shows the result of LoadFileList.
//
// The list is the top N records of all sources in the header's order. Each order's per-source
// record lists are sorted once (SortedRecordLists) and merged with TSortedMulti, so a load
// walks the records from the top and stops after N matches instead of sorting a view of all
// records.
//
// Threads: LoadFileList runs on a worker thread. It reads the records and, when duplicates are
// to be located, writes their duplicate groups and reorders the sources' FFileList; nothing
// else may use the sources meanwhile.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/filters/filter.h"
#include "core/model/ntfs_files.h"
#include "core/model/sorted_multi.h"
#include "core/views/highlight.h"

namespace quarvel {

// Columns of the file list, by index.
enum FileListColumn : int {
  kFlColName = 0,
  kFlColPercent = 1,
  kFlColSize = 2,
  kFlColModified = 3,
  kFlColAttributes = 4,
  kFlColAllocated = 5,
  kFlColPath = 6,
  kFlColDupCount = 7,
  kFlColDupSize = 8,
};
inline constexpr int kFileListColumnCount = 9;

struct FileListSort {
  int column = kFlColAllocated;  // the initial sort: Allocated, descending
  bool descending = true;
  bool operator==(const FileListSort&) const = default;
};

// After a click on a column header: the sort column toggles its direction; another column
// sorts ascending when it is File Name, Attributes or Path, descending otherwise.
FileListSort FileListHeaderClick(FileListSort current, int column);

// The File View's starting sort for a given /sortby: 0 File Name ascending, 1 Size,
// 2 Allocated, 3 Modified, all descending; none for other values.
std::optional<FileListSort> WindowFileListSortFor(int32_t sortby);

// The comparer that merges the lists in a column's order and whether the merge walks the
// lists from their ends, so that the merged order follows the direction the header shows.
struct FileListMergeOrder {
  TRecordComparer comparer = nullptr;
  bool reversed = false;
};
FileListMergeOrder MergeOrderFor(FileListSort sort);

// What to list.
struct FileListQuery {
  std::u16string search_text;  // filter language
  bool match_path = true;      // terms match full paths rather than names
  int64_t max_files = 1000;    // below 1: no limit
  bool show_folders = false;
  int dup_method = 0;  // 0 none, 1 name and size, 2 name, size and date
  bool dups_only = false;
  FileListSort sort;
};

// The search text as parsed for a query: the text with " =dup" appended for "Duplicates
// only", and whether full paths are matched (asked for, or forced by a term holding a path
// separator).
struct ParsedFileSearch {
  TFilters_AND filters;
  bool full_path = false;
  bool folders_allowed = false;  // a term asks for folders (=folder)
};
ParsedFileSearch ParseFileSearch(const FileListQuery& query);

struct FileListRow {
  PMFT_RECORD record = nullptr;
  uint32_t first_child = 0;  // index into FileListResult::children
  uint32_t child_count = 0;
};

struct FileListResult {
  std::vector<FileListRow> rows;      // top-level rows in merge order
  std::vector<PMFT_RECORD> children;  // the other members of each row's duplicate group
  int32_t TotFilesNum = 0;            // rows listed (children not counted)
  uint64_t TotFilesSize = 0;          // sum of FileSize of the rows
  uint64_t TotFilesAlloc = 0;         // sum of AllocSize of the rows
  bool cancelled = false;             // the load stopped early; the result is partial
  HighlightTerms highlight;           // what the rows' names and paths highlight
};

// The sources' record lists sorted by each order asked for, kept for later loads of the same
// order (at most max_orders orders; the least recently used goes first). The copies leave out
// nil, Filtered and Deleted records, which no load lists. Reset whenever the records' values,
// Filtered or Deleted flags change.
class SortedRecordLists {
 public:
  explicit SortedRecordLists(size_t max_orders = 4) : max_orders_(max_orders) {}

  // Also marks the sources' duplicates as not located: the groups were made from the values
  // of before, so the next load that shows duplicates locates them anew.
  void Reset(std::vector<TNTFS_FILES*> sources);
  const std::vector<TNTFS_FILES*>& Sources() const { return sources_; }

  // The lists sorted by comparer, sorting them now when they are not kept.
  std::vector<const std::vector<PMFT_RECORD>*> Lists(TRecordComparer comparer);
  bool Has(TRecordComparer comparer) const;
  // Drops the lists of one order (its values changed, such as duplicate counts).
  void Forget(TRecordComparer comparer);

  // The comparer the sources' own FFileList were last sorted with (duplicate location sorts
  // them in place).
  TRecordComparer& LastSortMethod() { return last_sort_method_; }

 private:
  struct Order {
    TRecordComparer comparer = nullptr;
    std::vector<std::vector<PMFT_RECORD>> lists;  // per source
    uint64_t last_use = 0;
  };
  size_t max_orders_;
  uint64_t uses_ = 0;
  std::vector<TNTFS_FILES*> sources_;
  std::vector<Order> orders_;
  TRecordComparer last_sort_method_ = nullptr;
};

// Builds the list for query: locates duplicates first when the method differs from the one
// the sources were last searched with, then walks the merged lists and keeps the records that
// pass, each with its group's other members as children when duplicates are shown. Records
// marked Deleted are neither rows nor children. Checks
// cancel every few thousand records and returns what it has, marked cancelled, once set.
FileListResult LoadFileList(SortedRecordLists& lists, const FileListQuery& query,
                            const std::atomic<bool>& cancel);

// The duplicate count a row shows: the group's dupcount, or -1 without a group.
inline int32_t DupCountOf(const TMFT_RECORD& r) {
  return r.DupFiles() ? r.DupFiles()->dupcount : -1;
}

}  // namespace quarvel
