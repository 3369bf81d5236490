/*
 * Sorts each source's record list in place while keeping its record-number index pointing at the
 * same records, and merges several such lists into one order without copying them together. The
 * merge assumes every list is already in the comparer's order, which SortFileLists provides. The
 * merge keeps one cursor per list and advances only the cursor of the list whose record it
 * returns. Each call therefore costs one comparison per list that still has records.
 */
#include "core/model/sorted_multi.h"

#include <algorithm>

namespace quarvel {

namespace {

// FFileListIndex holds 1-based positions into FFileList, and 0 means no entry. A record keeps an
// index slot after the sort only if its number's slot named exactly that record before the sort.
// For example, RecNo 5 at slot 3 that sorts to the front gets slot 1.
void SortOneList(TNTFS_FILES& source, TRecordComparer comparer) {
  // Remember which record each number's index slot names, then sort, then point the slots at
  // the new positions of those same records.
  std::vector<PMFT_RECORD> indexed(source.FFileListIndex.size(), nullptr);
  for (size_t recno = 0; recno < source.FFileListIndex.size(); ++recno) {
    int32_t slot = source.FFileListIndex[recno];
    if (slot > 0 && static_cast<size_t>(slot) <= source.FFileList.size()) {
      indexed[recno] = source.FFileList[static_cast<size_t>(slot) - 1];
    }
  }
  std::stable_sort(source.FFileList.begin(), source.FFileList.end(),
                   [comparer](PMFT_RECORD a, PMFT_RECORD b) { return comparer(a, b) < 0; });
  std::fill(source.FFileListIndex.begin(), source.FFileListIndex.end(), 0);
  for (size_t i = 0; i < source.FFileList.size(); ++i) {
    PMFT_RECORD record = source.FFileList[i];
    if (record != nullptr && record->RecNo < indexed.size() && indexed[record->RecNo] == record) {
      source.FFileListIndex[record->RecNo] = static_cast<int32_t>(i + 1);
    }
  }
}

}  // namespace

void SortFileLists(const std::vector<TNTFS_FILES*>& sources, TRecordComparer comparer,
                   TRecordComparer& last_sort_method) {
  // Repeated calls with the comparer the lists were last sorted by do nothing.
  if (last_sort_method == comparer) return;
  for (TNTFS_FILES* source : sources) {
    if (source != nullptr) SortOneList(*source, comparer);
  }
  last_sort_method = comparer;
}

namespace {

std::vector<const std::vector<PMFT_RECORD>*> FileLists(const std::vector<TNTFS_FILES*>& m) {
  std::vector<const std::vector<PMFT_RECORD>*> lists;
  lists.reserve(m.size());
  // A missing source becomes a nullptr list, which the merge treats as empty.
  for (TNTFS_FILES* source : m) lists.push_back(source ? &source->FFileList : nullptr);
  return lists;
}

}  // namespace

TSortedMulti::TSortedMulti(const std::vector<TNTFS_FILES*>& m, TRecordComparer SortFunction,
                           bool Reversed)
    : TSortedMulti(FileLists(m), SortFunction, Reversed) {}

TSortedMulti::TSortedMulti(const std::vector<const std::vector<PMFT_RECORD>*>& lists,
                           TRecordComparer SortFunction, bool Reversed)
    : FSortFunction(SortFunction), FReversed(Reversed), FLists(lists) {
  CurrentIndex.resize(FLists.size());
  for (size_t i = 0; i < FLists.size(); ++i) {
    int32_t count = FLists[i] ? static_cast<int32_t>(FLists[i]->size()) : 0;
    // A reversed cursor on an empty list starts at -1, which GetTopRecord's bounds check treats as
    // exhausted.
    CurrentIndex[i] = Reversed ? count - 1 : 0;
  }
}

bool TSortedMulti::GetTopRecord(int32_t& mindex, int32_t& findex) {
  int32_t best = -1;
  PMFT_RECORD best_record = nullptr;
  // Lists are scanned in ascending order, so the first list holding the best record keeps it on
  // ties.
  for (size_t i = 0; i < FLists.size(); ++i) {
    if (FLists[i] == nullptr) continue;
    int32_t position = CurrentIndex[i];
    if (position < 0 || position >= static_cast<int32_t>(FLists[i]->size())) continue;
    PMFT_RECORD record = (*FLists[i])[static_cast<size_t>(position)];
    if (best >= 0) {
      int order = FSortFunction(record, best_record);
      // Only a strictly earlier record displaces the candidate: ties stay with the lower source.
      if (FReversed ? order <= 0 : order >= 0) continue;
    }
    best = static_cast<int32_t>(i);
    best_record = record;
  }
  if (best < 0) {
    mindex = -1;
    findex = -1;
    return false;
  }
  mindex = best;
  findex = CurrentIndex[static_cast<size_t>(best)];
  // Only the chosen list's cursor moves, toward its end or toward its start when reversed.
  CurrentIndex[static_cast<size_t>(best)] += FReversed ? -1 : 1;
  return true;
}

}  // namespace quarvel
