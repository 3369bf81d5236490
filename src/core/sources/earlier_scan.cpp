#include "core/sources/earlier_scan.h"

#include "core/filters/filter.h"
#include "core/i18n/translate.h"
#include "core/model/record_leases.h"
#include "core/platform/fs_names.h"

namespace quarvel {

std::vector<const TNTFS_FILES*> EarlierScan::Sources() const {
  std::vector<const TNTFS_FILES*> loaded;
  if (driver == nullptr) return loaded;
  for (const auto& source : driver->sources()) {
    if (source != nullptr) loaded.push_back(source.get());
  }
  return loaded;
}

bool LoadEarlierScan(const std::string& file, const ScanOptions& options, EarlierScan& out,
                     std::string& error) {
  ScanSource source;
  if (!ClassifyTarget(file, source, error)) return false;
  if (source.kind != SourceKind::kCsvFile) {
    error = file + ": " + _("not a snapshot or a file list exported by Quarvel");
    return false;
  }
  source.display = file;
  std::vector<ScanSource> sources{source};
  if (!ExpandSnapshotSources(sources, error)) return false;
  out.file = file;
  out.driver = std::make_shared<ScanDriver>();
  {
    // The records this scan builds are this call's own until it returns (no view or job
    // reaches them yet): the thread, and the scan's threads after it, are their one writer.
    RecordLeaseScope own_records(LeaseKind::kWrite);
    out.driver->Run(sources, options);
  }
  if (!out.driver->errors().empty()) {
    error = out.driver->errors().front();
    return false;
  }
  if (out.Sources().empty()) {
    error = file + ": " + _("no scan could be read from it");
    return false;
  }
  return true;
}

void FilterEarlierScan(EarlierScan& earlier, const ComparisonFilter& filter) {
  if (earlier.driver == nullptr) return;
  RecordLeaseScope own_records(LeaseKind::kWrite);
  const bool folders_only = FoldersOnlyFilterActive(filter.include, filter.full_path);
  for (const std::unique_ptr<TNTFS_FILES>& source : earlier.driver->sources()) {
    if (source == nullptr) continue;
    TNTFS_FILES& m = *source;
    FilterResults(m, filter.include, filter.exclude, true, filter.full_path, folders_only);
    // A list with files is summed as a folder scan is: without what the filter hides.
    const bool folders_only_list = m.WasCSVFile && !m.CSVHasFilesFlag;
    m.CalculateDirSizes(true, folders_only_list, m.CSVHasFilesFlag, folders_only, folders_only);
  }
}

void CompareWithEarlier(const std::vector<const TNTFS_FILES*>& current, EarlierScan& earlier) {
  earlier.comparison.Compare(current, earlier.Sources());
  earlier.unpaired_roots.clear();
  for (const TMFT_RECORD* root : earlier.comparison.UnpairedEarlier()) {
    earlier.unpaired_roots.push_back(Utf16ToFileName(GetRecordPath(root)));
  }
}

}  // namespace quarvel
