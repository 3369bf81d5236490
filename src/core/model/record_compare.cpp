/*
 * Every comparer applies the nil rule first, then the fields of its order, then SortNameIndex as
 * the last tie-break. The duplicate-count and wasted-space orders first split records with a group
 * from those without, so their later steps see either two groups or none.
 */
#include "core/model/record_compare.h"

#include <cmath>

#include "core/model/name_fold.h"

namespace quarvel {

using compare_detail::Ascending;
using compare_detail::NilRule;

namespace {

constexpr double kSameDateTolerance = 1e-5;  // days, a little under a second

// Records with a duplicate group come first; true when that decided.
bool GroupFirst(const TMFT_RECORD* a, const TMFT_RECORD* b, int& result) {
  // This decides only when exactly one of the two has a group, and that record comes first.
  if ((a->DupFiles() == nullptr) == (b->DupFiles() == nullptr)) return false;
  result = a->DupFiles() != nullptr ? -1 : 1;
  return true;
}

}  // namespace

int CompareByName(const TMFT_RECORD* a, const TMFT_RECORD* b) {
  int r;
  if (NilRule(a, b, r)) return r;
  r = CompareFoldedNames(a->Name(), b->Name());
  if (r != 0) return r;
  r = CompareNameUnits(a->Name(), b->Name());
  if (r != 0) return r;
  return Ascending(a->SortNameIndex, b->SortNameIndex);
}

int CompareForDuplicates(const TMFT_RECORD* a, const TMFT_RECORD* b) {
  int r;
  if (NilRule(a, b, r)) return r;
  r = CompareFoldedNames(a->Name(), b->Name());
  if (r != 0) return r;
  if (a->SubFoldersTotSize() != b->SubFoldersTotSize()) {
    return a->SubFoldersTotSize() > b->SubFoldersTotSize() ? -1 : 1;
  }
  const int64_t items_a = int64_t{a->SubFoldersNumFiles()} + a->SubFoldersNumDirs();
  const int64_t items_b = int64_t{b->SubFoldersNumFiles()} + b->SubFoldersNumDirs();
  if (items_a != items_b) return items_a > items_b ? -1 : 1;
  // Dates closer than the tolerance count as equal, which is not transitive: with A, B and C each
  // 0.000006 days apart, A equals B and B equals C, but A and C differ.
  if (std::fabs(a->ModifiedDate - b->ModifiedDate) > kSameDateTolerance) {
    return a->ModifiedDate > b->ModifiedDate ? -1 : 1;
  }
  return Ascending(a->SortNameIndex, b->SortNameIndex);
}

int CompareByDupCount(const TMFT_RECORD* a, const TMFT_RECORD* b) {
  int r;
  if (NilRule(a, b, r)) return r;
  if (GroupFirst(a, b, r)) return r;
  // GroupFirst returned false, so either both records have a group or neither does, and checking a
  // alone makes reading b's group sound.
  if (a->DupFiles() != nullptr && a->DupFiles()->dupcount != b->DupFiles()->dupcount) {
    return a->DupFiles()->dupcount > b->DupFiles()->dupcount ? -1 : 1;
  }
  // Negated, so among equal counts, and among records without a group, the higher SortNameIndex
  // comes first.
  return -Ascending(a->SortNameIndex, b->SortNameIndex);
}

int CompareByWastedSpace(const TMFT_RECORD* a, const TMFT_RECORD* b) {
  int r;
  if (NilRule(a, b, r)) return r;
  if (GroupFirst(a, b, r)) return r;
  if (a->DupFiles() != nullptr) {
    // The product can exceed 64 bits.
    const auto wasted = [](const TMFT_RECORD* x) {
      const int32_t count = x->DupFiles()->dupcount;
      // A negative dupcount counts as zero; for example, 3 copies of 2^62 bytes give 3 x 2^62,
      // which needs more than 64 bits.
      return static_cast<unsigned __int128>(count < 0 ? 0 : count) * x->SubFoldersTotSize();
    };
    const unsigned __int128 wasted_a = wasted(a);
    const unsigned __int128 wasted_b = wasted(b);
    if (wasted_a != wasted_b) return wasted_a > wasted_b ? -1 : 1;
  }
  return -Ascending(a->SortNameIndex, b->SortNameIndex);
}

}  // namespace quarvel
