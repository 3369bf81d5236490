/*
 * Lists a node's children under the copied rules and swaps in file-group records owned by this
 * tree.
 */
#include "core/treemap/record_treemap_tree.h"

namespace quarvel {

void RecordTreemapTree::CollectChildren(const TTreeNodeData& parent,
                                        std::vector<TTreeNodeData>& out) {
  CollectTreeChildren(
      rules_, parent, [this](PMFT_RECORD folder) { return GroupRecordFor(folder); }, out);
}

TTreeNodeData RecordTreemapTree::Own(TTreeNodeData node) {
  if (node.IsFileGroup && node.ParentRecord != nullptr) {
    node.Record = GroupRecordFor(node.ParentRecord);
  }
  return node;
}

PMFT_RECORD RecordTreemapTree::GroupRecordFor(PMFT_RECORD folder) {
  // operator[] inserts an empty slot for a folder seen for the first time; later calls return the
  // same record.
  GroupRecordPtr& slot = groups_[folder];
  if (!slot) slot = NewGroupRecord(*folder);
  return slot.get();
}

}  // namespace quarvel
