// Duplicate location: records of all sources that look like copies of each other (same name
// once copy suffixes are removed, same size, same number of files and folders below, and for
// method 2 the same modification time) share one TDUPFILES group through DupFiles.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/model/ntfs_files.h"
#include "core/model/sorted_multi.h"

namespace quarvel {

inline constexpr int kDuplicatesByNameSize = 1;
inline constexpr int kDuplicatesByNameSizeDate = 2;

// The name a record is compared by: folded with SystemNameFoldTable, then a copy suffix
// " (N)" (N > 0) or " - copy" before the extension is removed. "Report (2).txt",
// "report - Copy.txt" and "REPORT.TXT" all give "report.txt".
// Takes the name by value: it is folded in place.
std::u16string DuplicateNameKey(std::u16string name);

// Groups the duplicates of all sources (method 1: name and size; 2: name, size and date).
// Every two records with the same name key, size and file and folder counts below them share
// a group, wherever they sort; by date, records modified less than 1e-5 days apart share one,
// and so do the records of a chain of such neighbours. Records of 0 bytes and records marked
// Deleted join no group. Members are listed in the order of the merged walk over the sources'
// FFileList, which is sorted with CompareForDuplicates first (skipped when last_sort_method
// already is that comparer). Groups of an earlier run are dissolved. Sets the first source's
// DuplicatesLocatedMethod.
void LocateDuplicates(const std::vector<TNTFS_FILES*>& sources, int method,
                      TRecordComparer& last_sort_method);

}  // namespace quarvel
