// Merged walk over several sources' sorted record lists, and the in-place sort that prepares
// them. Used by duplicate location and by the file search view (top N records of all sources
// in one order without sorting them all together).
#pragma once

#include <cstdint>
#include <vector>

#include "core/model/ntfs_files.h"

namespace quarvel {

// A record comparer (record_compare.h): negative when a comes first.
using TRecordComparer = int (*)(const TMFT_RECORD* a, const TMFT_RECORD* b);

// Sorts the FFileList of every source in place with comparer, unless last_sort_method already
// equals it; then last_sort_method := comparer. The sort is stable and stays in bounds even for
// comparers that are not strict orders (CompareForDuplicates' date tolerance). FFileListIndex
// is rebuilt so that each record number still finds the same record at its new position.
void SortFileLists(const std::vector<TNTFS_FILES*>& sources, TRecordComparer comparer,
                   TRecordComparer& last_sort_method);

// A k-way merge: yields (source, position) pairs of the sources' FFileList entries in the
// comparer's order, assuming each list is sorted by it (reversed: walks every list from its
// end and yields the reverse order). On ties the lower source index comes first. nil entries
// come out too (the comparers put them last); the consumer skips them. The sources must not
// change while a merge is in use; destroying the merge leaves them untouched.
class TSortedMulti {
 public:
  TSortedMulti(const std::vector<TNTFS_FILES*>& m, TRecordComparer SortFunction, bool Reversed);
  // The same merge over record lists held elsewhere (sorted copies of the sources' lists);
  // findex is then a position in lists[mindex]. A nullptr list counts as empty.
  TSortedMulti(const std::vector<const std::vector<PMFT_RECORD>*>& lists,
               TRecordComparer SortFunction, bool Reversed);

  // The next pair; false (and both -1) once every list is exhausted.
  bool GetTopRecord(int32_t& mindex, int32_t& findex);

 private:
  TRecordComparer FSortFunction;
  bool FReversed;
  std::vector<int32_t> CurrentIndex;  // per source, the position of its next record
  std::vector<const std::vector<PMFT_RECORD>*> FLists;  // per source, the list merged
};

}  // namespace quarvel
