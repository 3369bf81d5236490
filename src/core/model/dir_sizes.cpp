// Size aggregation up the tree and the name-ordered numbering of the records.
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "core/model/ntfs_files.h"
#include "core/model/parent_chains.h"
#include "core/model/record_compare.h"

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

// Entries of CalculateDirSizes' placement array.
constexpr uint32_t kGetsList = 0x80000000u;
constexpr uint32_t kNoList = 0x7FFFFFFFu;

uint64_t CorrectionFactor(double ratio) {
  const double rounded = RoundHalfEven(ratio);
  return rounded < 2 ? 1 : static_cast<uint64_t>(rounded);
}

// The totals CalculateDirSizes computes: the folder totals and the size below the record.
struct TTotals : TFolderTotals {
  uint64_t sub_size = 0;   // SubFoldersTotSize
  uint64_t sub_alloc = 0;  // SubFoldersTotSizeAlloc
};

TTotals operator+(const TTotals& a, const TTotals& b) {
  TTotals sum;
  sum.ThisFolderTotSize = a.ThisFolderTotSize + b.ThisFolderTotSize;
  sum.ThisFolderTotSizeAlloc = a.ThisFolderTotSizeAlloc + b.ThisFolderTotSizeAlloc;
  sum.ThisFolderNumFiles = a.ThisFolderNumFiles + b.ThisFolderNumFiles;
  sum.ThisFolderNumDirs = a.ThisFolderNumDirs + b.ThisFolderNumDirs;
  sum.SubFoldersNumFiles = a.SubFoldersNumFiles + b.SubFoldersNumFiles;
  sum.SubFoldersNumDirs = a.SubFoldersNumDirs + b.SubFoldersNumDirs;
  sum.sub_size = a.sub_size + b.sub_size;
  sum.sub_alloc = a.sub_alloc + b.sub_alloc;
  return sum;
}

TTotals TotalsOf(const TMFT_RECORD& r) {
  TTotals t;
  static_cast<TFolderTotals&>(t) = r.FolderTotals();
  t.sub_size = r.SubFoldersTotSize();
  t.sub_alloc = r.SubFoldersTotSizeAlloc();
  return t;
}

// The record's own sizes first: what a file without folder data reads follows from them.
void SetTotals(TMFT_RECORD& r, const TTotals& t) {
  r.SetSubFoldersTotals(t.sub_size, t.sub_alloc);
  r.SetFolderTotals(t);
}

}  // namespace

// One sweep instead of a walk over every record's ancestors. It goes through the records in
// memory order from the end: most records come after their folder, so by the time a folder
// is reached its children have passed their totals to it, and it passes the sums on to its
// own parent alone. A record reached after its folder (one allocated ahead of it) adds its
// totals to the folder and on to each ancestor already done, up to the first one not yet
// reached. The record fields serve as the running sums: a record is cleared when first
// touched, and what it starts from (0; its own size in the folders-only cases; the counts
// read from a folders-only list; without reset, the totals it had) is added when it is
// reached, so only what lies below a record travels up. Parent chains are checked on the way
// (TParentChains), so a cycle is cut before any total could go round it. Then the Children
// lists are filled in list order, each sized exactly, from a compact note of where each
// record goes: that pass touches the folders only.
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
  const bool start_from_own_size =
      reset && (folders_only_list || (!wascsvfile && foldersonlyfilter));
  std::vector<uint32_t> placement;

  {
    TParentChains chains(*this);
    const uint32_t count = chains.Count();
    if (count > kNoList) throw std::length_error("too many records for one source");
    // Where the record's fields are the only copy of what it starts from, that is kept aside
    // when the record is cleared.
    std::vector<TTotals> kept;
    if (!reset || folders_only_list) kept.resize(count);
    std::vector<bool> cleared(count);
    auto touch = [&](TMFT_RECORD& r, uint32_t index) {
      if (cleared[index]) return;
      cleared[index] = true;
      if (!kept.empty()) kept[index] = TotalsOf(r);
      SetTotals(r, TTotals{});
      if (reset && r.Children != nullptr) r.Children->clear();
    };
    // Where each record goes in the Children lists, so that filling them touches the folders
    // only: the parent whose list takes it (kNoList for none), and kGetsList for a folder,
    // which always gets a list of its own.
    placement.assign(count, kNoList);
    // Newest modified date of the counted files below each record, when folders show it.
    std::vector<TDateTime> newest_below;
    if (FShowMaxModifiedDate) {
      newest_below.assign(count, std::numeric_limits<TDateTime>::lowest());
    }

    for (uint32_t index = count; index-- > 0;) {
      arena.Prefetch(index - TParentChains::kPrefetchDistance, kRecordTreeBytes);
      if (!chains.Listed(index)) continue;
      chains.Check(index);
      TMFT_RECORD& x = *arena.RecordAt(index);
      touch(x, index);
      // Every entry is rescaled, taken into account or not, so that $UpCase and all others
      // are corrected exactly once and a later call finds the factor 1.
      if (rescale) x.AllocSize = a * x.AllocSize / b;

      const TTotals below = TotalsOf(x);  // what the children reached so far passed up
      TTotals start;
      if (!reset) {
        start = kept[index];
      } else {
        if (folders_only_list) {
          start.SubFoldersNumFiles = kept[index].SubFoldersNumFiles;
          start.SubFoldersNumDirs = kept[index].SubFoldersNumDirs;
        }
        if (start_from_own_size) {
          start.sub_size = x.FileSize;
          start.sub_alloc = x.AllocSize;
        }
      }
      const bool counted = !x.Filtered || wascsvfile || ignorefilter;
      const bool file = !x.IsDirectory();
      TTotals total = start + below;
      if (file && counted) {
        total.ThisFolderTotSize = total.sub_size = x.FileSize;
        total.ThisFolderTotSizeAlloc = total.sub_alloc = x.AllocSize;
      }
      SetTotals(x, total);
      TDateTime newest = std::numeric_limits<TDateTime>::lowest();
      if (!newest_below.empty()) {
        newest = newest_below[index];
        x.ModifiedDate = std::max(x.ModifiedDate, newest);
      }

      PMFT_RECORD parent = x.ParentMFTRec;
      if (!file) placement[index] = kGetsList | kNoList;
      if (parent == nullptr) continue;
      // What travels up: everything below x, and x itself when it counts.
      TTotals up;
      up.SubFoldersNumFiles = below.SubFoldersNumFiles;
      up.SubFoldersNumDirs = below.SubFoldersNumDirs;
      up.sub_size = below.sub_size;
      up.sub_alloc = below.sub_alloc;
      if (counted && !x.Deleted) {
        if (file) {
          const uint64_t alloc = x.DoNotCountFlag ? 0 : x.AllocSize;
          up.ThisFolderNumFiles = 1;
          up.ThisFolderTotSize = x.FileSize;
          up.ThisFolderTotSizeAlloc = alloc;
          up.SubFoldersNumFiles += 1;
          up.sub_size += x.FileSize;
          up.sub_alloc += alloc;
          newest = std::max(newest, x.ModifiedDate);
        } else {
          up.ThisFolderNumDirs = folder_weight;
          up.SubFoldersNumDirs += folder_weight;
        }
      }
      uint32_t parent_index = arena.IndexOf(parent);
      touch(*parent, parent_index);
      if (counted && !x.Deleted) placement[index] = (placement[index] & kGetsList) | parent_index;
      // A parent keeps its totals beside its entries, even one that is no folder by its
      // flags (the placeholder of an unread parent).
      TFolderTotals& own = parent->EditFolderTotals();
      own.ThisFolderNumFiles += up.ThisFolderNumFiles;
      own.ThisFolderNumDirs += up.ThisFolderNumDirs;
      own.ThisFolderTotSize += up.ThisFolderTotSize;
      own.ThisFolderTotSizeAlloc += up.ThisFolderTotSizeAlloc;
      // Up to the first ancestor not reached yet, which passes it on itself.
      for (;;) {
        TFolderTotals& below_parent = parent->EditFolderTotals();
        below_parent.SubFoldersNumFiles += up.SubFoldersNumFiles;
        below_parent.SubFoldersNumDirs += up.SubFoldersNumDirs;
        parent->AddSubFoldersTotals(up.sub_size, up.sub_alloc);
        if (!newest_below.empty()) {
          if (parent_index < index) {
            newest_below[parent_index] = std::max(newest_below[parent_index], newest);
          } else {
            parent->ModifiedDate = std::max(parent->ModifiedDate, newest);
          }
        }
        if (parent_index < index || parent->ParentMFTRec == nullptr) break;
        parent = parent->ParentMFTRec;
        parent_index = arena.IndexOf(parent);
        touch(*parent, parent_index);
      }
    }
  }

  // Children in list order. Each list is sized once: the counts above say how many it gets.
  auto list_of = [](TMFT_RECORD& r) -> std::vector<PMFT_RECORD>& {
    TFolderData& list = r.EnsureChildren();
    if (list.capacity() == 0) {
      list.reserve(static_cast<size_t>(list.Totals.ThisFolderNumFiles) +
                   static_cast<size_t>(list.Totals.ThisFolderNumDirs));
    }
    return list;
  };
  for (PMFT_RECORD x : FFileList) {
    if (x == nullptr) continue;
    const uint32_t index = arena.IndexOf(x);
    if (index == RecordArena::kNotFromArena) continue;
    const uint32_t place = placement[index];
    if ((place & kGetsList) != 0) list_of(*x);
    if ((place & kNoList) != kNoList) list_of(*arena.RecordAt(place & kNoList)).push_back(x);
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
