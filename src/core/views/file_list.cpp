/*
 * Turns the file list's sort and search settings into a walk over presorted records. A header sort
 * maps to a record comparer and a direction. SortedRecordLists keeps per-source copies of the
 * counted records sorted by that comparer, evicting the least recently used order when full.
 * LoadFileList first locates duplicates again when the asked method differs, dropping the orders
 * built on duplicate values. It then merges the sorted lists with TSortedMulti and keeps matching
 * records until the limit, the end or a cancel. Cached orders are never sorted again, so Reset
 * must follow any change to record values or flags.
 */
#include "core/views/file_list.h"

#include <algorithm>

#include "core/model/duplicates.h"
#include "core/model/record_compare.h"
#include "core/model/record_leases.h"

namespace quarvel {

namespace {

// How often the walk looks at the cancel flag, in records visited.
constexpr int32_t kCancelCheckInterval = 4096;

// Either separator counts, so a term such as a\b or a/b forces full-path matching in
// ParseFileSearch.
bool HasPathSeparator(std::u16string_view text) {
  return text.find_first_of(u"\\/") != std::u16string_view::npos;
}

}  // namespace

std::optional<FileListSort> WindowFileListSortFor(int32_t sortby) {
  switch (sortby) {
    case 0:
      return FileListSort{kFlColName, false};
    case 1:
      return FileListSort{kFlColSize, true};
    case 2:
      return FileListSort{kFlColAllocated, true};
    case 3:
      return FileListSort{kFlColModified, true};
    default:
      return std::nullopt;
  }
}

// Clicking the sort column flips its direction: {Size, descending} becomes {Size, ascending}, and
// clicking Path from there gives {Path, ascending}.
FileListSort FileListHeaderClick(FileListSort current, int column) {
  if (column == current.column) return {column, !current.descending};
  const bool ascending = column == kFlColName || column == kFlColAttributes || column == kFlColPath;
  return {column, !ascending};
}

FileListMergeOrder MergeOrderFor(FileListSort sort) {
  // The comparers order names and tree positions ascending and every value descending; the
  // merge walks the lists backwards when the header asks for the other direction.
  switch (sort.column) {
    case kFlColName:
      return {CompareByName, sort.descending};
    case kFlColPercent:
    case kFlColSize:
      // Size and Percent share one order; descending is the comparer's own direction, so it needs
      // no reversal.
      return {CompareBySize, !sort.descending};
    case kFlColModified:
      return {CompareByModified, !sort.descending};
    case kFlColAttributes:
      return {CompareByAttributes, !sort.descending};
    case kFlColAllocated:
      return {CompareByAllocated, !sort.descending};
    case kFlColPath:
      return {CompareByTreeOrder, sort.descending};
    case kFlColDupCount:
      return {CompareByDupCount, !sort.descending};
    case kFlColDupSize:
      return {CompareByWastedSpace, !sort.descending};
    default:
      // Unknown columns fall back to size, largest first.
      return {CompareBySize, false};
  }
}

ParsedFileSearch ParseFileSearch(const FileListQuery& query) {
  ParsedFileSearch parsed;
  std::u16string text = query.search_text;
  // Duplicates only takes effect only when a duplicate method is chosen; with method 0 the flag
  // changes nothing.
  if (query.dups_only && query.dup_method > 0) text += u" =dup";
  ParseFilters(text, parsed.filters, query.match_path);
  bool forced = false;
  for (const TFilters_OR& group : parsed.filters) {
    for (const TFilterItem& item : group) {
      if (item.foldersonly) parsed.folders_allowed = true;
      // Regex terms, valid or not, never force full-path matching, whatever separators they hold.
      if (!item.regex && !item.invalidregex && HasPathSeparator(item.filtertext)) forced = true;
    }
  }
  parsed.full_path = query.match_path || forced;
  return parsed;
}

// Every cached order and the recorded FFileList sort are dropped; the use counter keeps counting,
// so the stamps keep increasing.
void SortedRecordLists::Reset(std::vector<TNTFS_FILES*> sources) {
  sources_ = std::move(sources);
  orders_.clear();
  last_sort_method_ = nullptr;
  for (TNTFS_FILES* source : sources_) {
    if (source != nullptr) source->DuplicatesLocatedMethod = 0;
  }
}

bool SortedRecordLists::Has(TRecordComparer comparer) const {
  return std::any_of(orders_.begin(), orders_.end(),
                     [comparer](const Order& o) { return o.comparer == comparer; });
}

void SortedRecordLists::Forget(TRecordComparer comparer) {
  std::erase_if(orders_, [comparer](const Order& o) { return o.comparer == comparer; });
}

std::vector<const std::vector<PMFT_RECORD>*> SortedRecordLists::Lists(TRecordComparer comparer) {
  auto it = std::find_if(orders_.begin(), orders_.end(),
                         [comparer](const Order& o) { return o.comparer == comparer; });
  if (it == orders_.end()) {
    // At capacity the order with the oldest last_use goes; the emptiness test still lets a
    // max_orders of 0 keep the newest order.
    if (orders_.size() >= max_orders_ && !orders_.empty()) {
      orders_.erase(
          std::min_element(orders_.begin(), orders_.end(),
                           [](const Order& a, const Order& b) { return a.last_use < b.last_use; }));
    }
    Order order;
    order.comparer = comparer;
    // One list per source index, empty for a null source, so merge positions line up with
    // sources_.
    order.lists.resize(sources_.size());
    for (size_t i = 0; i < sources_.size(); ++i) {
      if (sources_[i] == nullptr) continue;
      std::vector<PMFT_RECORD>& list = order.lists[i];
      list.reserve(sources_[i]->FFileList.size());
      for (PMFT_RECORD r : sources_[i]->FFileList) {
        if (r != nullptr && !r->Filtered && !r->Deleted) list.push_back(r);
      }
      // The comparers end in SortNameIndex, so they are total orders on numbered records and
      // an unstable sort gives the same order as a stable one.
      std::sort(list.begin(), list.end(),
                [comparer](PMFT_RECORD a, PMFT_RECORD b) { return comparer(a, b) < 0; });
    }
    orders_.push_back(std::move(order));
    it = orders_.end() - 1;
  }
  // Stamps every use, cached or new, for the eviction above.
  it->last_use = ++uses_;
  std::vector<const std::vector<PMFT_RECORD>*> lists;
  lists.reserve(it->lists.size());
  for (const auto& list : it->lists) lists.push_back(&list);
  return lists;
}

FileListResult LoadFileList(SortedRecordLists& lists, const FileListQuery& query,
                            const std::atomic<bool>& cancel) {
  QUARVEL_EXPECT_RECORD_LEASE(LeaseKind::kWrite);
  FileListResult result;
  const std::vector<TNTFS_FILES*>& sources = lists.Sources();
  const bool show_dups = query.dup_method > 0;
  // Only the first source's marker is checked. Reset sets it to 0, so the first load that shows
  // duplicates after a Reset locates them.
  if (show_dups && !sources.empty() && sources.front() != nullptr &&
      sources.front()->DuplicatesLocatedMethod != query.dup_method) {
    // Passes the last sort method by reference, since locating duplicates reorders the sources'
    // FFileList.
    LocateDuplicates(sources, query.dup_method, lists.LastSortMethod());
    // Orders by duplicate values no longer hold.
    lists.Forget(CompareByDupCount);
    lists.Forget(CompareByWastedSpace);
  }

  const ParsedFileSearch search = ParseFileSearch(query);
  result.highlight = BuildHighlightTerms(search.filters);
  const bool folders = query.show_folders || search.folders_allowed;

  const FileListMergeOrder order = MergeOrderFor(query.sort);
  const std::vector<const std::vector<PMFT_RECORD>*> sorted = lists.Lists(order.comparer);
  TSortedMulti merge(sorted, order.comparer, order.reversed);
  FilterPathCache paths;
  int32_t source = 0;
  int32_t position = 0;
  int32_t visited = 0;
  while (merge.GetTopRecord(source, position)) {
    if (++visited == kCancelCheckInterval) {
      visited = 0;
      if (cancel.load(std::memory_order_relaxed)) {
        result.cancelled = true;
        break;
      }
    }
    PMFT_RECORD r = (*sorted[static_cast<size_t>(source)])[static_cast<size_t>(position)];
    // A record removed after the lists were sorted is passed over like a filtered one.
    if (r == nullptr || r->Filtered || r->Deleted) continue;
    if (r->IsDirectory() && !folders) continue;
    if (!MatchesFilters(r, search.filters, search.full_path, true, &paths)) continue;
    FileListRow row;
    row.record = r;
    if (show_dups && r->DupFiles() != nullptr) {
      // Each row's children sit together: the first row of a group of three gets first_child 0 and
      // child_count 2, and the next row's children start at 2.
      row.first_child = static_cast<uint32_t>(result.children.size());
      for (PMFT_RECORD member : r->DupFiles()->dupfiles) {
        if (member != r && !member->Deleted) result.children.push_back(member);
      }
      row.child_count = static_cast<uint32_t>(result.children.size()) - row.first_child;
    }
    result.rows.push_back(row);
    result.TotFilesNum += 1;
    result.TotFilesSize += r->FileSize;
    result.TotFilesAlloc += r->AllocSize;
    // The limit counts rows only, not children; a cancel above also breaks out, leaving the rows
    // found so far.
    if (query.max_files > 0 && result.TotFilesNum >= query.max_files) break;
  }
  return result;
}

}  // namespace quarvel
