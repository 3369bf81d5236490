// Size aggregation up the tree and the name-ordered numbering of the records.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/model/ntfs_files.h"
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

uint64_t CorrectionFactor(double ratio) {
  const double rounded = RoundHalfEven(ratio);
  return rounded < 2 ? 1 : static_cast<uint64_t>(rounded);
}

void ResetTotals(TMFT_RECORD& r, bool wascsvfile, bool CSVHasFilesFlag, bool foldersonlyfilter) {
  r.ThisFolderNumFiles = 0;
  r.ThisFolderNumDirs = 0;
  r.ThisFolderTotSize = 0;
  r.ThisFolderTotSizeAlloc = 0;
  r.SubFoldersTotSize = 0;
  r.SubFoldersTotSizeAlloc = 0;
  if (wascsvfile && !CSVHasFilesFlag) {
    // A folders-only file list: the folder sizes and counts come from the file itself.
    r.SubFoldersTotSize = r.FileSize;
    r.SubFoldersTotSizeAlloc = r.AllocSize;
  } else if (!wascsvfile && foldersonlyfilter) {
    r.SubFoldersTotSize = r.FileSize;
    r.SubFoldersTotSizeAlloc = r.AllocSize;
    r.SubFoldersNumFiles = 0;
    r.SubFoldersNumDirs = 0;
  } else {
    r.SubFoldersNumFiles = 0;
    r.SubFoldersNumDirs = 0;
  }
  // Folders always get a (possibly empty) list; files only keep one they already had.
  if (r.Children != nullptr) {
    r.Children->clear();
  } else if (r.IsDirectory()) {
    r.Children = new std::vector<PMFT_RECORD>();
  }
}

void AddChild(TMFT_RECORD& parent, PMFT_RECORD child) {
  if (parent.Children == nullptr) parent.Children = new std::vector<PMFT_RECORD>();
  parent.Children->push_back(child);
}

}  // namespace

void TNTFS_FILES::CalculateDirSizes(bool reset, bool wascsvfile, bool CSVHasFilesFlag,
                                    bool foldersonlyfilter, bool ignorefilter) {
  if (reset) {
    for (PMFT_RECORD r : FFileList) {
      if (r != nullptr) ResetTotals(*r, wascsvfile, CSVHasFilesFlag, foldersonlyfilter);
    }
  }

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
  const uint32_t folder_weight = wascsvfile && !CSVHasFilesFlag ? 0 : 1;
  // A chain longer than the number of records can only be a parent cycle.
  const size_t max_depth = FFileList.size();

  for (PMFT_RECORD x : FFileList) {
    if (x == nullptr) continue;
    // Every entry is rescaled, taken into account or not, so that $UpCase and all others are
    // corrected exactly once and a later call finds the factor 1.
    if (rescale) x->AllocSize = a * x->AllocSize / b;
    if (x->Filtered && !wascsvfile && !ignorefilter) continue;

    if (!x->IsDirectory()) {
      x->SubFoldersTotSize = x->ThisFolderTotSize = x->FileSize;
      x->SubFoldersTotSizeAlloc = x->ThisFolderTotSizeAlloc = x->AllocSize;
      if (x->Deleted) continue;
      const uint64_t alloc = x->DoNotCountFlag ? 0 : x->AllocSize;
      PMFT_RECORD parent = x->ParentMFTRec;
      if (parent != nullptr) {
        AddChild(*parent, x);
        parent->ThisFolderNumFiles += 1;
        parent->ThisFolderTotSize += x->FileSize;
        parent->ThisFolderTotSizeAlloc += alloc;
      }
      size_t depth = 0;
      for (PMFT_RECORD p = parent; p != nullptr && depth < max_depth;
           p = p->ParentMFTRec, ++depth) {
        p->SubFoldersNumFiles += 1;
        p->SubFoldersTotSize += x->FileSize;
        p->SubFoldersTotSizeAlloc += alloc;
        if (FShowMaxModifiedDate && x->ModifiedDate > p->ModifiedDate) {
          p->ModifiedDate = x->ModifiedDate;
        }
      }
    } else {
      if (x->Deleted) continue;
      PMFT_RECORD parent = x->ParentMFTRec;
      if (parent != nullptr) {
        parent->ThisFolderNumDirs += static_cast<int32_t>(folder_weight);
        AddChild(*parent, x);
      }
      size_t depth = 0;
      for (PMFT_RECORD p = parent; p != nullptr && depth < max_depth;
           p = p->ParentMFTRec, ++depth) {
        p->SubFoldersNumDirs += static_cast<int32_t>(folder_weight);
      }
    }
  }
}

void TNTFS_FILES::SetNameSortIndex(PMFT_RECORD p, int32_t& index) {
  if (p == nullptr) return;
  // Depth-first preorder with an explicit stack: trees may be hundreds of levels deep.
  // Children lists are built from ParentMFTRec chains, so below a root they hold no cycle.
  std::vector<PMFT_RECORD> stack{p};
  while (!stack.empty()) {
    PMFT_RECORD r = stack.back();
    stack.pop_back();
    r->SortNameIndex = index++;
    if (r->Children == nullptr || r->Children->empty()) continue;
    std::vector<PMFT_RECORD>& children = *r->Children;
    std::sort(children.begin(), children.end(),
              [](PMFT_RECORD left, PMFT_RECORD right) { return CompareByName(left, right) < 0; });
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      if (*it != nullptr) stack.push_back(*it);
    }
  }
}

}  // namespace quarvel
