// Record comparers used to sort record lists everywhere (views, exports, duplicates).
//
// Each returns a negative value when `a` comes first, positive when `b` comes first, 0 when
// they are equal for that order. All share the nil rule: two nil records are equal, a nil
// `a` comes after any record and a nil `b` before. "Descending" puts the larger value first.
// The last tie-break is SortNameIndex (set by TNTFS_FILES::SetNameSortIndex), so once the
// records are numbered every comparer except CompareForDuplicates is a total order.
#pragma once

#include "core/model/record.h"

namespace quarvel {

namespace compare_detail {

// -1, 0 or 1 for ascending order.
template <typename T>
inline int Ascending(T a, T b) {
  return (a > b) - (a < b);
}

// Applies the nil rule; true when it decided (result in `result`).
inline bool NilRule(const TMFT_RECORD* a, const TMFT_RECORD* b, int& result) {
  if (a != nullptr && b != nullptr) return false;
  result = a == b ? 0 : (a == nullptr ? 1 : -1);
  return true;
}

}  // namespace compare_detail

// SubFoldersTotSize descending, then SortNameIndex ascending.
inline int CompareBySize(const TMFT_RECORD* a, const TMFT_RECORD* b) {
  int r;
  if (compare_detail::NilRule(a, b, r)) return r;
  if (a->SubFoldersTotSize() != b->SubFoldersTotSize()) {
    return a->SubFoldersTotSize() > b->SubFoldersTotSize() ? -1 : 1;
  }
  return compare_detail::Ascending(a->SortNameIndex, b->SortNameIndex);
}

// SubFoldersTotSizeAlloc descending, then SortNameIndex ascending.
inline int CompareByAllocated(const TMFT_RECORD* a, const TMFT_RECORD* b) {
  int r;
  if (compare_detail::NilRule(a, b, r)) return r;
  if (a->SubFoldersTotSizeAlloc() != b->SubFoldersTotSizeAlloc()) {
    return a->SubFoldersTotSizeAlloc() > b->SubFoldersTotSizeAlloc() ? -1 : 1;
  }
  return compare_detail::Ascending(a->SortNameIndex, b->SortNameIndex);
}

// ModifiedDate descending, then SortNameIndex ascending.
inline int CompareByModified(const TMFT_RECORD* a, const TMFT_RECORD* b) {
  int r;
  if (compare_detail::NilRule(a, b, r)) return r;
  if (a->ModifiedDate != b->ModifiedDate) return a->ModifiedDate > b->ModifiedDate ? -1 : 1;
  return compare_detail::Ascending(a->SortNameIndex, b->SortNameIndex);
}

// DOSAttrib descending (unsigned), then SortNameIndex ascending.
inline int CompareByAttributes(const TMFT_RECORD* a, const TMFT_RECORD* b) {
  int r;
  if (compare_detail::NilRule(a, b, r)) return r;
  if (a->DOSAttrib != b->DOSAttrib) return a->DOSAttrib > b->DOSAttrib ? -1 : 1;
  return compare_detail::Ascending(a->SortNameIndex, b->SortNameIndex);
}

// SortNameIndex ascending (the depth-first, name-ordered tree order).
inline int CompareByTreeOrder(const TMFT_RECORD* a, const TMFT_RECORD* b) {
  int r;
  if (compare_detail::NilRule(a, b, r)) return r;
  return compare_detail::Ascending(a->SortNameIndex, b->SortNameIndex);
}

// Folded name ascending (CompareFoldedNames); names equal after folding ("L" and "l", which
// live side by side on Linux) by their UTF-16 code units, so their order does not depend on
// the order the records were read in; then SortNameIndex ascending.
int CompareByName(const TMFT_RECORD* a, const TMFT_RECORD* b);

// Folded name ascending; SubFoldersTotSize descending; SubFoldersNumFiles + SubFoldersNumDirs
// descending; ModifiedDate descending when the dates differ by more than 1e-5 days;
// SortNameIndex ascending. Records that compare equal up to the index are duplicates.
int CompareForDuplicates(const TMFT_RECORD* a, const TMFT_RECORD* b);

// Records in a duplicate group first; among them the group's dupcount descending; then
// SortNameIndex descending (also among records without a group).
int CompareByDupCount(const TMFT_RECORD* a, const TMFT_RECORD* b);

// Records in a duplicate group first; among them dupcount x SubFoldersTotSize descending;
// then SortNameIndex descending (also among records without a group).
int CompareByWastedSpace(const TMFT_RECORD* a, const TMFT_RECORD* b);

}  // namespace quarvel
