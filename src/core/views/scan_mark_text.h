// What the views say about a folder a scan did not read completely (the marks of
// scan_marks.h): the tree's tooltip and accessible text, the treemap's hint, and the "≥"
// before totals that are lower bounds. Texts are translated here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/model/record.h"

namespace quarvel {

class TNTFS_FILES;

// The reason recorded with the record's mark, from the source whose tree holds the record;
// empty when there is none.
std::string_view ScanMarkReason(const std::vector<TNTFS_FILES*>& sources,
                                const TMFT_RECORD& record);

// One short line for a marked record, empty for one without marks:
//   "Could not be read: Permission denied"       the folder itself could not be read,
//   "Not read: the scan was cancelled"           a cancelled scan never read it (a preview of
//                                                a running scan gives its own reason),
//   "The total is incomplete: <reason>"          something below it is missing; without a
//                                                reason "parts below could not be read".
// A folder that is both unread and above other unread folders says the first.
std::string ScanMarkNote(const TMFT_RECORD& record, std::string_view reason);
// The line for a record of these sources, with the reason they recorded.
std::string ScanMarkNote(const std::vector<TNTFS_FILES*>& sources, const TMFT_RECORD& record);

// A total of the record as shown: "≥ " before it when the record's totals are lower bounds.
std::string LowerBoundText(const TMFT_RECORD& record, std::string text);

}  // namespace quarvel
