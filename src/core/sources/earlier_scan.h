// An earlier scan read back (a snapshot, or a CSV/TSV/JSON file list Quarvel exported) and
// its comparison with the current scan, as the window holds them while it shows changes.
//
// Lifetime: the comparison points into both the earlier records (owned here) and the current
// ones (owned by the current scan), so an EarlierScan is dropped before the current scan's
// records are freed. Threads: loaded and compared by one worker; read-only afterwards.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/model/scan_comparison.h"
#include "core/sources/scan_driver.h"

namespace quarvel {

struct EarlierScan {
  std::string file;  // what it was read from, as the user named it
  // Its records; shared by the comparisons made with them (the window compares every new
  // scan with the same earlier one).
  std::shared_ptr<ScanDriver> driver;
  ScanComparison comparison;  // the current scan compared with it
  // Roots of the earlier scan that no current root is compared with; a note for the user.
  std::vector<std::string> unpaired_roots;

  // The earlier sources that loaded (a source that failed has no slot here).
  std::vector<const TNTFS_FILES*> Sources() const;
};

// Reads `file` as an earlier scan: it must be a snapshot or a file list (a folder or a
// device would be a scan of now, not of then). Every source of a snapshot is read. False,
// with one line saying why, when the file cannot be read or holds no usable tree; a file
// read only in part (its own gaps) is not an error: the comparison leaves those parts out.
bool LoadEarlierScan(const std::string& file, const ScanOptions& options, EarlierScan& out,
                     std::string& error);

// The filter the current records are shown with (a scan's, or one applied to its result);
// empty texts for none.
struct ComparisonFilter {
  std::u16string include;
  std::u16string exclude;
  bool full_path = true;  // the texts match full paths, not names
  bool Active() const { return !include.empty() || !exclude.empty(); }
  bool operator==(const ComparisonFilter&) const = default;
};

// Gives a freshly loaded earlier scan the filter of the current records, so that what it
// hides counts on neither side of the comparison: marks what it hides and sums the totals
// again without it, as those of a folder scan are summed. A list of folders only has nothing
// below its folders to sum, and keeps the totals it was read with; what the filter hides of
// it still takes no part. The records must be this call's own (no shown comparison reads
// them yet).
void FilterEarlierScan(EarlierScan& earlier, const ComparisonFilter& filter);

// Compares the current sources with the loaded earlier scan (its comparison and
// unpaired_roots are replaced).
void CompareWithEarlier(const std::vector<const TNTFS_FILES*>& current, EarlierScan& earlier);

}  // namespace quarvel
