// Per-extension statistics over the visible files of the loaded sources: the file types
// table, the treemap's colour ranking (ExtSizesTop12) and the file types export.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/filters/filter.h"
#include "core/model/extension_totals.h"
#include "core/model/record.h"

namespace quarvel {

class TNTFS_FILES;

// The command line's include/exclude filter applied to single records, parsed once.
// Inactive (passing everything) when the include filter has no group and the exclude text
// parses to nothing.
class RecordRowFilter {
 public:
  RecordRowFilter() = default;
  RecordRowFilter(std::u16string_view include, std::u16string_view exclude, bool full_path,
                  const FilterEnvironment& env = FilterEnvironment::System());
  bool Active() const { return !include_.empty() || !exclude_.empty(); }
  // Matches the include filter and does not match a non-empty exclude filter (sizes known).
  bool Passes(const TMFT_RECORD& record) const;

 private:
  TFilters_AND include_;
  TFilters_AND exclude_;
  bool full_path_ = true;
};

struct ExtSizeEntry {
  std::u16string Extension;  // lower case with its dot; empty for "no extension"
  TExtTotals Totals;
};

struct ExtensionStats {
  // One entry per extension, largest Size first (equal sizes by extension, ascending).
  std::vector<ExtSizeEntry> ExtSizes;
  // The first twelve extensions of ExtSizes, padded with "*" to twelve entries.
  std::vector<std::u16string> ExtSizesTop12;
};

// Statistics of totals summed elsewhere (the running totals of a scan's previews).
ExtensionStats MakeExtensionStats(const std::map<std::u16string, TExtTotals>& totals);

// Sums every record of every source that is not Filtered, not Deleted (removed since the
// scan) and not a folder, and, when `filter` is given and active, passes it.
ExtensionStats BuildExtensionStats(const std::vector<TNTFS_FILES*>& sources,
                                   const RecordRowFilter* filter = nullptr);
// The same over explicit record lists (tests, other containers); nullptr entries skipped.
ExtensionStats BuildExtensionStats(const std::vector<const std::vector<PMFT_RECORD>*>& lists,
                                   const RecordRowFilter* filter = nullptr);

// Description of an extension (key form, e.g. ".jpg"); empty when unknown. The desktop
// front end supplies one from the MIME database.
using FileTypeDescriber = std::function<std::string(std::u16string_view extension)>;

// The description shown for an extension: the translated "(无扩展名)        " for the empty
// key, else the describer's answer (empty without describer or when it knows none).
std::string DescribeFileType(std::u16string_view extension, const FileTypeDescriber& describer);

// One row of the file types table.
struct TExtNodeData {
  std::u16string Extension;
  std::string Description;  // UTF-8; filled by FillFileTypeDescriptions or on sorting
  bool DescriptionKnown = false;
  uint64_t TotalSize = 0;
  uint64_t TotalAlloc = 0;
  int64_t FileCount = 0;
  float Percent = 0;  // TotalSize over the first top-level folder's size, times 100
};

// Columns of the file types table, by index.
enum FileTypeColumn : int {
  kFtColFileType = 0,
  kFtColSize = 1,
  kFtColFiles = 2,
  kFtColPercent = 3,
  kFtColExtension = 4,
  kFtColSwatch = 5,
  kFtColAllocated = 6,
};

struct FileTypeSort {
  int column = kFtColAllocated;  // initial: Allocated, descending
  bool descending = true;
  bool operator==(const FileTypeSort&) const = default;
};

// Header click: the swatch column changes nothing; the sort column toggles; another column
// sorts ascending for File Type and Extension, descending otherwise.
FileTypeSort FileTypeHeaderClickSort(FileTypeSort current, int column);

// Order of the headless file types export: 1 Size descending, 2 Allocated descending,
// anything else Extension ascending.
FileTypeSort HeadlessFileTypeSort(int32_t sortbyfiletypes);

// The window's starting sort for a given /sortbyfiletypes: 0 File Type ascending, 1 Size,
// 2 Allocated, both descending; none for other values.
std::optional<FileTypeSort> WindowFileTypeSortFor(int32_t sortbyfiletypes);

// The table rows in ExtSizes order; Percent relative to `first_root_size` (0 when it is 0).
std::vector<TExtNodeData> MakeFileTypeRows(const ExtensionStats& stats, uint64_t first_root_size);

// Fills every row's Description through DescribeFileType.
void FillFileTypeDescriptions(std::vector<TExtNodeData>& rows, const FileTypeDescriber& describer);

// Sorts the rows. The File Type column compares descriptions (the extension when none is
// known) with the folded-name comparison, filling descriptions first; Size and Percent
// compare TotalSize, Files FileCount, Allocated TotalAlloc; Extension compares the
// extensions unit by unit. Ties keep a fixed order (by extension) so descending is the exact
// reverse of ascending.
void SortFileTypeRows(std::vector<TExtNodeData>& rows, FileTypeSort sort,
                      const FileTypeDescriber& describer);

}  // namespace quarvel
