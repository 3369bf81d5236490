/*
 * Computes per-extension totals and turns them into the file types table. Records are summed into
 * a map keyed by extension, whose key order feeds a stable size sort and the padded top-twelve
 * list. Rows made from those stats can then be described through a caller-supplied describer and
 * sorted by any column. Header clicks and the startup options map to a FileTypeSort, and
 * RecordRowFilter applies a parsed include and exclude filter to single records.
 */
#include "core/views/file_types.h"

#include <algorithm>
#include <map>

#include "core/i18n/translate.h"
#include "core/model/name_fold.h"
#include "core/model/ntfs_files.h"
#include "core/model/record_leases.h"
#include "core/platform/fs_names.h"

namespace quarvel {

namespace {

using ExtMap = std::map<std::u16string, TExtTotals>;

// Size and Count take every passing file; Alloc skips files flagged DoNotCountFlag.
void AddRecord(const TMFT_RECORD& r, const RecordRowFilter* filter, ExtMap& totals) {
  if (r.Filtered || r.Deleted || r.IsDirectory()) return;
  // An inactive filter is never asked, so a default RecordRowFilter passes everything.
  if (filter != nullptr && filter->Active() && !filter->Passes(r)) return;
  TExtTotals& t = totals[ExtensionKey(r.Name())];
  t.Size += r.FileSize;
  if (!r.DoNotCountFlag) t.Alloc += r.AllocSize;
  t.Count += 1;
}

ExtensionStats Finish(const ExtMap& totals) {
  ExtensionStats stats;
  stats.ExtSizes.reserve(totals.size());
  for (const auto& [ext, t] : totals) stats.ExtSizes.push_back({ext, t});
  // Stable on the key order of the map: equal sizes stay by extension.
  std::stable_sort(
      stats.ExtSizes.begin(), stats.ExtSizes.end(),
      [](const ExtSizeEntry& a, const ExtSizeEntry& b) { return a.Totals.Size > b.Totals.Size; });
  // Fewer than twelve extensions are padded: three extensions give three names followed by nine
  // "*" entries.
  for (size_t i = 0; i < stats.ExtSizes.size() && i < 12; ++i) {
    stats.ExtSizesTop12.push_back(stats.ExtSizes[i].Extension);
  }
  while (stats.ExtSizesTop12.size() < 12) stats.ExtSizesTop12.push_back(u"*");
  return stats;
}

// Three-way result, -1, 0 or 1, as the sort key below expects.
template <typename T>
int Compare3(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

RecordRowFilter::RecordRowFilter(std::u16string_view include, std::u16string_view exclude,
                                 bool full_path, const FilterEnvironment& env)
    : full_path_(full_path) {
  ParseFilters(include, include_, full_path, env);
  ParseFilters(exclude, exclude_, full_path, env);
}

bool RecordRowFilter::Passes(const TMFT_RECORD& record) const {
  if (!MatchesFilters(&record, include_, full_path_, true)) return false;
  // An empty exclude filter excludes nothing instead of being matched.
  if (!exclude_.empty() && MatchesFilters(&record, exclude_, full_path_, true)) return false;
  return true;
}

ExtensionStats BuildExtensionStats(const std::vector<TNTFS_FILES*>& sources,
                                   const RecordRowFilter* filter) {
  QUARVEL_EXPECT_RECORD_LEASE(LeaseKind::kRead);
  std::vector<const std::vector<PMFT_RECORD>*> lists;
  for (const TNTFS_FILES* source : sources) {
    // Null sources are skipped; the lists point at each source's own FFileList.
    if (source != nullptr) lists.push_back(&source->FFileList);
  }
  return BuildExtensionStats(lists, filter);
}

ExtensionStats BuildExtensionStats(const std::vector<const std::vector<PMFT_RECORD>*>& lists,
                                   const RecordRowFilter* filter) {
  QUARVEL_EXPECT_RECORD_LEASE(LeaseKind::kRead);
  ExtMap totals;
  for (const auto* list : lists) {
    for (const TMFT_RECORD* r : *list) {
      if (r != nullptr) AddRecord(*r, filter, totals);
    }
  }
  return Finish(totals);
}

ExtensionStats MakeExtensionStats(const std::map<std::u16string, TExtTotals>& totals) {
  return Finish(totals);
}

std::string DescribeFileType(std::u16string_view extension, const FileTypeDescriber& describer) {
  // The empty key gets its fixed translated text, even without a describer.
  if (extension.empty()) return _("(无扩展名)        ");
  return describer ? describer(extension) : std::string();
}

FileTypeSort FileTypeHeaderClickSort(FileTypeSort current, int column) {
  if (column == kFtColSwatch) return current;
  if (column == current.column) return {column, !current.descending};
  // From {Size, descending}, clicking Extension gives {Extension, ascending} and clicking Files
  // gives {Files, descending}.
  return {column, !(column == kFtColFileType || column == kFtColExtension)};
}

std::optional<FileTypeSort> WindowFileTypeSortFor(int32_t sortbyfiletypes) {
  switch (sortbyfiletypes) {
    case 0:
      return FileTypeSort{kFtColFileType, false};
    case 1:
      return FileTypeSort{kFtColSize, true};
    case 2:
      return FileTypeSort{kFtColAllocated, true};
    default:
      return std::nullopt;
  }
}

// Unlike WindowFileTypeSortFor, every other value, 0 included, still gives a sort: Extension
// ascending.
FileTypeSort HeadlessFileTypeSort(int32_t sortbyfiletypes) {
  if (sortbyfiletypes == 1) return {kFtColSize, true};
  if (sortbyfiletypes == 2) return {kFtColAllocated, true};
  return {kFtColExtension, false};
}

std::vector<TExtNodeData> MakeFileTypeRows(const ExtensionStats& stats, uint64_t first_root_size) {
  std::vector<TExtNodeData> rows;
  rows.reserve(stats.ExtSizes.size());
  for (const ExtSizeEntry& e : stats.ExtSizes) {
    TExtNodeData row;
    row.Extension = e.Extension;
    row.TotalSize = e.Totals.Size;
    row.TotalAlloc = e.Totals.Alloc;
    row.FileCount = e.Totals.Count;
    // 250 bytes against a 1000-byte first root give 25; a root size of 0 gives 0 instead of
    // dividing by it.
    row.Percent = first_root_size == 0
                      ? 0.0f
                      : static_cast<float>(static_cast<double>(e.Totals.Size) /
                                           static_cast<double>(first_root_size) * 100.0);
    rows.push_back(std::move(row));
  }
  return rows;
}

void FillFileTypeDescriptions(std::vector<TExtNodeData>& rows, const FileTypeDescriber& describer) {
  for (TExtNodeData& row : rows) {
    // DescriptionKnown stops a second call to the describer, even when its answer was empty.
    if (row.DescriptionKnown) continue;
    row.Description = DescribeFileType(row.Extension, describer);
    row.DescriptionKnown = true;
  }
}

void SortFileTypeRows(std::vector<TExtNodeData>& rows, FileTypeSort sort,
                      const FileTypeDescriber& describer) {
  // Only the File Type sort needs descriptions, so the other sorts never call the describer.
  if (sort.column == kFtColFileType) FillFileTypeDescriptions(rows, describer);
  auto key = [column = sort.column](const TExtNodeData& a, const TExtNodeData& b) {
    switch (column) {
      case kFtColFileType: {
        // Descriptions are UTF-8; fold them as UTF-16 like names.
        std::u16string da = a.Description.empty() ? a.Extension : FileNameToUtf16(a.Description);
        std::u16string db = b.Description.empty() ? b.Extension : FileNameToUtf16(b.Description);
        return CompareFoldedNames(da, db);
      }
      case kFtColSize:
      case kFtColPercent:
        return Compare3(a.TotalSize, b.TotalSize);
      case kFtColFiles:
        return Compare3(a.FileCount, b.FileCount);
      case kFtColAllocated:
        return Compare3(a.TotalAlloc, b.TotalAlloc);
      default:
        return 0;  // Extension: decided by the tie-break below
    }
  };
  std::sort(rows.begin(), rows.end(), [&](const TExtNodeData& a, const TExtNodeData& b) {
    int c = key(a, b);
    if (c != 0) return c < 0;
    // Rows made from Finish's stats have unique extensions, so ties end here in one fixed order.
    // Descending then reverses the whole list, ties included.
    return a.Extension < b.Extension;
  });
  if (sort.descending) std::reverse(rows.begin(), rows.end());
}

}  // namespace quarvel
