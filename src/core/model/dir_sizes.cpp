// Size aggregation up the tree and the name-ordered numbering of the records.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/model/ntfs_files.h"
#include "core/model/record_compare.h"
#include "core/model/tree_levels.h"

namespace quarvel {

namespace {

// Position of $UpCase in FFileList of an NTFS source (record 10, registered in MFT order
// after its placeholder root).
constexpr size_t kUpCaseListPosition = 10;

// Rounds to the nearest integer, halves to the even neighbour.
double RoundHalfEven(double value) {
  const double floor_value = std::floor(value);
  const double fraction = value - floor_value;
  if (fraction < 0.5) return floor_value;
  if (fraction > 0.5) return floor_value + 1;
  return std::fmod(floor_value, 2.0) == 0 ? floor_value : floor_value + 1;
}

uint64_t CorrectionFactor(double ratio) {
  const double rounded = RoundHalfEven(ratio);
  return rounded < 2 ? 1 : static_cast<uint64_t>(rounded);
}

// The totals CalculateDirSizes computes, as a record holds them.
struct TTotals {
  int32_t this_files = 0;
  int32_t this_dirs = 0;
  int32_t sub_files = 0;
  int32_t sub_dirs = 0;
  uint64_t this_size = 0;
  uint64_t this_alloc = 0;
  uint64_t sub_size = 0;
  uint64_t sub_alloc = 0;
};

TTotals TotalsOf(const TMFT_RECORD& r) {
  return {r.ThisFolderNumFiles, r.ThisFolderNumDirs,     r.SubFoldersNumFiles,
          r.SubFoldersNumDirs,  r.ThisFolderTotSize,     r.ThisFolderTotSizeAlloc,
          r.SubFoldersTotSize,  r.SubFoldersTotSizeAlloc};
}

void SetTotals(TMFT_RECORD& r, const TTotals& t) {
  r.ThisFolderNumFiles = t.this_files;
  r.ThisFolderNumDirs = t.this_dirs;
  r.SubFoldersNumFiles = t.sub_files;
  r.SubFoldersNumDirs = t.sub_dirs;
  r.ThisFolderTotSize = t.this_size;
  r.ThisFolderTotSizeAlloc = t.this_alloc;
  r.SubFoldersTotSize = t.sub_size;
  r.SubFoldersTotSizeAlloc = t.sub_alloc;
}

}  // namespace

// One pass climbs the tree once (TTreeLevels, which also cuts parent cycles) and clears the
// totals; a second pass goes through the records deepest level first, so that every record
// is complete when it is reached and adds its totals to its parent alone instead of to each
// ancestor; a third fills the Children lists in list order. The record fields serve as the
// running sums; what a record starts from (0; its own size in the folders-only cases; the
// counts read from a folders-only list; without reset, the totals it had) is added when the
// record is finished, so only what lies below a record travels up.
void TNTFS_FILES::CalculateDirSizes(bool reset, bool wascsvfile, bool CSVHasFilesFlag,
                                    bool foldersonlyfilter, bool ignorefilter) {
  // A dump read without its volume data assumes 4096-byte clusters; $UpCase, whose size is
  // known, shows by how much every allocation is off. Only then: on a volume with clusters
  // above 128 KiB $UpCase itself is mostly slack, and the same rule would divide every
  // allocation of a correctly read volume.
  uint64_t a = 1;
  uint64_t b = 1;
  if (FClusterSizeAssumed && FFileList.size() > kUpCaseListPosition) {
    const PMFT_RECORD upcase = FFileList[kUpCaseListPosition];
    if (upcase != nullptr && upcase->Name() == u"$UpCase" && upcase->FileSize > 0 &&
        upcase->AllocSize > 0) {
      const auto size = static_cast<double>(upcase->FileSize);
      const auto alloc = static_cast<double>(upcase->AllocSize);
      a = CorrectionFactor(size / alloc);
      b = CorrectionFactor(alloc / size);
    }
  }
  const bool rescale = a != 1 || b != 1;
  const bool folders_only_list = wascsvfile && !CSVHasFilesFlag;
  const int32_t folder_weight = folders_only_list ? 0 : 1;
  // Starting values: what a reset keeps of a record's own sizes, and, where the record's
  // fields are the only copy of them, its current totals.
  const bool start_from_own_size =
      reset && (folders_only_list || (!wascsvfile && foldersonlyfilter));
  std::vector<TTotals> kept;
  if (!reset || folders_only_list) kept.resize(arena.RecordCount());

  TTreeLevels levels(*this, nullptr, [&](TMFT_RECORD& r, uint32_t index) {
    // Every entry is rescaled, taken into account or not, so that $UpCase and all others are
    // corrected exactly once and a later call finds the factor 1.
    if (rescale) r.AllocSize = a * r.AllocSize / b;
    if (!kept.empty()) kept[index] = TotalsOf(r);
    SetTotals(r, TTotals{});
    if (reset && r.Children != nullptr) r.Children->clear();
  });
  std::vector<uint32_t> order = levels.TakeLevelOrder();

  // Newest modified date of the counted files below each record, when folders show it.
  std::vector<TDateTime> newest_below;
  if (FShowMaxModifiedDate) {
    newest_below.assign(arena.RecordCount(), std::numeric_limits<TDateTime>::lowest());
  }
  size_t hint = 0;
  for (size_t k = order.size(); k-- > 0;) {
    const uint32_t index = order[k];
    TMFT_RECORD& x = *arena.RecordAt(index);
    const TTotals below = TotalsOf(x);  // sums of what its children passed up
    TTotals start;
    if (!reset) {
      start = kept[index];
    } else {
      if (folders_only_list) {
        start.sub_files = kept[index].sub_files;
        start.sub_dirs = kept[index].sub_dirs;
      }
      if (start_from_own_size) {
        start.sub_size = x.FileSize;
        start.sub_alloc = x.AllocSize;
      }
    }
    const bool counted = !x.Filtered || wascsvfile || ignorefilter;
    const bool file = !x.IsDirectory();
    TTotals total{start.this_files + below.this_files, start.this_dirs + below.this_dirs,
                  start.sub_files + below.sub_files,   start.sub_dirs + below.sub_dirs,
                  start.this_size + below.this_size,   start.this_alloc + below.this_alloc,
                  start.sub_size + below.sub_size,     start.sub_alloc + below.sub_alloc};
    if (file && counted) {
      total.this_size = total.sub_size = x.FileSize;
      total.this_alloc = total.sub_alloc = x.AllocSize;
    }
    SetTotals(x, total);

    TDateTime newest = newest_below.empty() ? 0 : newest_below[index];
    if (!newest_below.empty() && newest > x.ModifiedDate) x.ModifiedDate = newest;
    PMFT_RECORD parent = x.ParentMFTRec;
    if (parent == nullptr) continue;
    TTotals up{0, 0, below.sub_files, below.sub_dirs, 0, 0, below.sub_size, below.sub_alloc};
    if (counted && !x.Deleted) {
      if (file) {
        const uint64_t alloc = x.DoNotCountFlag ? 0 : x.AllocSize;
        up.this_files = 1;
        up.this_size = x.FileSize;
        up.this_alloc = alloc;
        up.sub_files += 1;
        up.sub_size += x.FileSize;
        up.sub_alloc += alloc;
        newest = std::max(newest, x.ModifiedDate);
      } else {
        up.this_dirs = folder_weight;
        up.sub_dirs += folder_weight;
      }
    }
    parent->ThisFolderNumFiles += up.this_files;
    parent->ThisFolderNumDirs += up.this_dirs;
    parent->ThisFolderTotSize += up.this_size;
    parent->ThisFolderTotSizeAlloc += up.this_alloc;
    parent->SubFoldersNumFiles += up.sub_files;
    parent->SubFoldersNumDirs += up.sub_dirs;
    parent->SubFoldersTotSize += up.sub_size;
    parent->SubFoldersTotSizeAlloc += up.sub_alloc;
    if (!newest_below.empty()) {
      TDateTime& parent_newest = newest_below[arena.IndexOf(parent, hint)];
      parent_newest = std::max(parent_newest, newest);
    }
  }
  order = {};
  newest_below = {};
  kept = {};

  // Children in list order. Each list is sized once: the counts above say how many it gets.
  auto list_of = [](TMFT_RECORD& r) -> std::vector<PMFT_RECORD>& {
    if (r.Children == nullptr) {
      r.Children = new std::vector<PMFT_RECORD>();
      r.Children->reserve(static_cast<size_t>(r.ThisFolderNumFiles) +
                          static_cast<size_t>(r.ThisFolderNumDirs));
    }
    return *r.Children;
  };
  for (PMFT_RECORD x : FFileList) {
    if (x == nullptr) continue;
    // Folders always get a (possibly empty) list; files only keep one they already had.
    if (x->IsDirectory()) list_of(*x);
    if (x->ParentMFTRec == nullptr || x->Deleted) continue;
    if (x->Filtered && !wascsvfile && !ignorefilter) continue;
    list_of(*x->ParentMFTRec).push_back(x);
  }
}

void TNTFS_FILES::SetNameSortIndex(PMFT_RECORD p, int32_t& index) {
  if (p == nullptr) return;
  // Depth-first preorder with an explicit stack: trees may be hundreds of thousands of levels
  // deep. A child is entered only from the folder it names as its parent, and the start is
  // never entered again: so every record is numbered once, whatever its Children lists hold.
  std::vector<PMFT_RECORD> stack{p};
  while (!stack.empty()) {
    PMFT_RECORD r = stack.back();
    stack.pop_back();
    r->SortNameIndex = index;
    if (index < std::numeric_limits<int32_t>::max()) ++index;
    if (r->Children == nullptr || r->Children->empty()) continue;
    std::vector<PMFT_RECORD>& children = *r->Children;
    std::sort(children.begin(), children.end(),
              [](PMFT_RECORD left, PMFT_RECORD right) { return CompareByName(left, right) < 0; });
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      PMFT_RECORD child = *it;
      if (child != nullptr && child->ParentMFTRec == r && child != p) stack.push_back(child);
    }
  }
}

}  // namespace quarvel
