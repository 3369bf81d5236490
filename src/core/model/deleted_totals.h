// Taking a removed item out of its folders' totals at once, instead of aggregating the
// whole source again: after a deletion the views must show the smaller folders within a
// quarter of a second, and a full CalculateDirSizes over millions of records would either
// stall the window or make it let go of the records while it runs.
#pragma once

#include "core/model/record.h"

namespace quarvel {

// What the size aggregation counts of a source: records are counted unless they are
// Filtered, except in a CSV source, which counts everything. The folders-only cases (a
// folders-only filter, a CSV list without files) start folders from their own sizes and
// are not covered here: aggregate those sources again instead.
struct DeletedTotalsRules {
  bool wascsvfile = false;
};

// `x` has just been marked Deleted (its subtree with it) and was counted in its folders
// until now: subtracts from its parent's own totals and from every ancestor's subtree
// totals exactly what CalculateDirSizes passed up from x, so that the totals equal those of
// a new aggregation without it. x keeps its own totals (the views still show it, struck
// out), and the Children lists stay as they are. A record below an already deleted folder
// was taken out with that folder: call this only for a record whose parent is not Deleted.
void SubtractDeletedFromAncestors(const TMFT_RECORD& x, const DeletedTotalsRules& rules);

}  // namespace quarvel
