/*
 * Lays out the Changes map over a ScanComparison. CollectChildren gives a folder's current
 * children plus the earlier items removed from it, keeps only those with churn, and orders them
 * largest churn first. Size, Kept, LeafColour and LabelSize all read ChangeOf. ChangeOf takes a
 * record's change from the comparison when it has one. Otherwise it sums the changes of the
 * record's children and caches that sum in above_compared_.
 */
#include "core/treemap/changes_treemap.h"

#include <algorithm>

#include "core/platform/fs_names.h"

namespace quarvel {

TColor ChangeKindColour(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::kNew:
      return kChangeNewColour;
    case ChangeKind::kRemoved:
      return kChangeRemovedColour;
    case ChangeKind::kGrown:
      return kChangeGrownColour;
    case ChangeKind::kShrunk:
      return kChangeShrunkColour;
    case ChangeKind::kSame:
      break;
  }
  return kChangeSameColour;
}

// A null record gives a node with no parent and date 0; CollectChildren replaces ParentRecord for
// every child it adds.
TTreeNodeData ChangesTreemap::Node(PMFT_RECORD record, int32_t depth) {
  TTreeNodeData node;
  node.Record = record;
  node.ParentRecord = record != nullptr ? record->ParentMFTRec : nullptr;
  node.NodeDate = record != nullptr ? record->ModifiedDate : 0;
  node.Depth = depth;
  return node;
}

bool ChangesTreemap::TakesPart(const TMFT_RECORD* record) {
  return record != nullptr && !record->Deleted && !record->Filtered;
}

bool ChangesTreemap::IsRemoved(const TMFT_RECORD* record) const {
  const RecordChange* change = comparison_.Find(record);
  return change != nullptr && change->kind == ChangeKind::kRemoved;
}

// Lookup order is comparison, then cache, then a recursive sum over children that take part.
// Example: children of +100 (churn 100) and -30 (churn 30) sum to size +70 and churn 130, so the
// folder is kGrown.
RecordChange ChangesTreemap::ChangeOf(const TMFT_RECORD* record) {
  if (record == nullptr) return {};
  if (const RecordChange* change = comparison_.Find(record)) return *change;
  auto known = above_compared_.find(record);
  if (known != above_compared_.end()) return known->second;
  // Only the few folders above a compared root get here; a record of no compared tree at all
  // sums to nothing.
  RecordChange sum;
  if (record->IsDirectory() && record->Children != nullptr) {
    for (const TMFT_RECORD* child : *record->Children) {
      if (!TakesPart(child)) continue;
      const RecordChange change = ChangeOf(child);
      sum.size += change.size;
      sum.allocated += change.allocated;
      sum.files += change.files;
      sum.churn += change.churn;
    }
  }
  // The kind follows only the net size, so a folder whose changes cancel is kSame but still has
  // churn and a tile.
  sum.kind = sum.size > 0   ? ChangeKind::kGrown
             : sum.size < 0 ? ChangeKind::kShrunk
                            : ChangeKind::kSame;
  above_compared_[record] = sum;
  return sum;
}

void ChangesTreemap::CollectChildren(const TTreeNodeData& parent, std::vector<TTreeNodeData>& out) {
  out.clear();
  // sorting_ is a member buffer reused across calls, so it is emptied first.
  sorting_.clear();
  PMFT_RECORD folder = parent.Record;
  if (folder == nullptr || !folder->IsDirectory()) return;
  const auto add = [&](const TMFT_RECORD* child) {
    if (!TakesPart(child)) return;
    const uint64_t churn = Churn(child);
    if (churn == 0) return;
    TTreeNodeData node = Node(const_cast<PMFT_RECORD>(child), parent.Depth + 1);
    node.ParentRecord = folder;  // a removed item's place is the current folder it left
    sorting_.emplace_back(churn, node);
  };
  if (folder->Children != nullptr) {
    for (const TMFT_RECORD* child : *folder->Children) add(child);
  }
  // A removed folder has only its earlier children; a current one gains the items it lost.
  if (!IsRemoved(folder)) {
    for (const TMFT_RECORD* gone : comparison_.RemovedFrom(folder)) add(gone);
  }
  // Ties in churn go by name, so equal tiles get the same order whatever order the children were
  // listed in.
  std::stable_sort(sorting_.begin(), sorting_.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    return a.second.Record->Name() < b.second.Record->Name();
  });
  out.reserve(sorting_.size());
  for (const auto& [churn, node] : sorting_) out.push_back(node);
}

TColor ChangesTreemap::LeafColour(const TTreeNodeData& node) {
  return ChangeKindColour(ChangeOf(node.Record).kind);
}

// The label is the signed size change, the same for folder and file labels.
std::u16string ChangesTreemap::LabelSize(const TTreeNodeData& node, bool) {
  return FileNameToUtf16(FormatSizeChange(ChangeOf(node.Record).size, format_));
}

}  // namespace quarvel
