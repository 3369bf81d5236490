// The folder tree as the treemap sees it, read straight from the records under a copy of a
// folder tree model's rules (sort, file groups, top-level records). It keeps group records
// of its own, so it can be used on a worker thread while the model itself serves the window
// on the main thread; the records must not change meanwhile. Nodes it hands out for
// file-group entries point at its own group records, which live as long as it does.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "core/treemap/treemap_draw.h"
#include "core/views/folder_tree_model.h"

namespace quarvel {

class RecordTreemapTree : public TreemapTree {
 public:
  explicit RecordTreemapTree(TreeChildRules rules) : rules_(std::move(rules)) {}

  void CollectChildren(const TTreeNodeData& parent, std::vector<TTreeNodeData>& out) override;

  // The node with its record replaced by this tree's group record when it is a file-group
  // entry (a node taken from the model carries the model's group record).
  TTreeNodeData Own(TTreeNodeData node);

  // This tree's group record of a folder, made on first use.
  PMFT_RECORD GroupRecordFor(PMFT_RECORD folder);

 private:
  TreeChildRules rules_;
  std::unordered_map<const TMFT_RECORD*, GroupRecordPtr> groups_;
};

}  // namespace quarvel
