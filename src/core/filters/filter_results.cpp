// FilterResults: marks every record of a scan result as filtered or visible.
#include "core/filters/filter.h"
#include "core/model/ntfs_files.h"
#include "core/model/record_leases.h"

namespace quarvel {

namespace {

bool BlankText(std::u16string_view text) {
  return text.find_first_not_of(u' ') == std::u16string_view::npos;
}

}  // namespace

// FoldersOnlyFlag is part of the signature for the callers' sake; the folders-only case is
// handled by the size aggregation, not here.
void FilterResults(TNTFS_FILES& files, const std::u16string& FilterInclude,
                   const std::u16string& FilterExclude, bool ForceFilterFlag, bool FilterFullPath,
                   bool /*FoldersOnlyFlag*/) {
  QUARVEL_EXPECT_RECORD_LEASE(LeaseKind::kWrite);
  if (!ForceFilterFlag && BlankText(FilterInclude) && BlankText(FilterExclude)) return;

  TFilters_AND include, exclude;
  const FilterEnvironment env = FilterEnvironment::System();
  ParseFilters(FilterInclude, include, FilterFullPath, env);
  ParseFilters(FilterExclude, exclude, FilterFullPath, env);

  // Sizes are not aggregated for the new filter yet, so size and folders-only terms of the
  // exclude filter count as matching (sizesKnown false).
  // Full paths: each folder's path is built once for all the records below it.
  FilterPathCache paths;
  FilterPathCache* cache = FilterFullPath ? &paths : nullptr;
  for (PMFT_RECORD record : files.FFileList) {
    if (record == nullptr) continue;
    record->Filtered = !MatchesFilters(record, include, FilterFullPath, true, cache);
    if (!record->Filtered && !exclude.empty()) {
      record->Filtered = MatchesFilters(record, exclude, FilterFullPath, false, cache);
    }
  }
  paths.Clear();

  // Keep the way to every visible record visible. A walk stops at the first ancestor that
  // is already visible: that one is either visible by itself (its own walk covers the rest)
  // or was reached by an earlier walk that went on above it, so every record is climbed
  // over at most once and the pass stays linear. Parent cycles end the walk too, because
  // the walk makes each record it passes visible.
  for (PMFT_RECORD record : files.FFileList) {
    if (record == nullptr || record->Filtered) continue;
    for (PMFT_RECORD parent = record->ParentMFTRec; parent != nullptr && parent->Filtered;
         parent = parent->ParentMFTRec) {
      parent->Filtered = false;
    }
  }
}

}  // namespace quarvel
