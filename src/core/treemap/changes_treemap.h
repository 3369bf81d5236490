// The Changes map: the treemap of what changed between an earlier scan and the current one.
// Tiles are sized by each item's churn (every size change at and below it, counted positive)
// and coloured by its kind of change; items that did not change take no area.
//
// The tree it lays out is the current tree with the items gone since the earlier scan put back
// at their places: the children of a current folder are its current children that changed
// plus the earlier items gone from it; the children of a removed folder are its earlier
// children. Nodes are plain records (no file-group entries); a removed item's node has the
// current folder it was taken from as its ParentRecord, so the way up from any tile ends at a
// current item. Children come largest churn first, as squarified layouts look best that way.
//
// Threads: used by one drawing at a time; it reads the comparison and both scans' records,
// which must stay unchanged meanwhile.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/model/scan_comparison.h"
#include "core/treemap/treemap_draw.h"
#include "core/views/format.h"

namespace quarvel {

// The tile colours of the kinds of change; distinct in hue and lightness, so they stay apart
// under the cushion shading and for the common colour-vision deficiencies (blue and orange).
inline constexpr TColor kChangeNewColour = RGBColor(46, 170, 70);
inline constexpr TColor kChangeRemovedColour = RGBColor(210, 45, 45);
inline constexpr TColor kChangeGrownColour = RGBColor(230, 120, 10);
inline constexpr TColor kChangeShrunkColour = RGBColor(40, 110, 220);
// An item whose sizes cancel out (a folder whose files grew as much as others shrank).
inline constexpr TColor kChangeSameColour = RGBColor(150, 150, 150);

TColor ChangeKindColour(ChangeKind kind);

class ChangesTreemap final : public TreemapTree, public TreemapMeasure {
 public:
  // Size texts of the labels in `format`.
  ChangesTreemap(const ScanComparison& comparison, const SizeFormat& format)
      : comparison_(comparison), format_(format) {}

  // The node of a current record (a scan root, a zoom root) as the map lays it out.
  static TTreeNodeData Node(PMFT_RECORD record, int32_t depth = 1);

  // Whether a record of the map is an earlier item gone since then.
  bool IsRemoved(const TMFT_RECORD* record) const;
  // The change of a record of the map. A current folder above the compared part (the folders
  // a file list is hung on) has none of its own: it gets the sums of what is below it.
  RecordChange ChangeOf(const TMFT_RECORD* record);
  // How much changed at and below a record: ChangeOf(record).churn.
  uint64_t Churn(const TMFT_RECORD* record) { return ChangeOf(record).churn; }

  // TreemapTree
  void CollectChildren(const TTreeNodeData& parent, std::vector<TTreeNodeData>& out) override;

  // TreemapMeasure: the churn; the colour of the kind; the signed size change.
  uint64_t Size(const TTreeNodeData& node) override { return Churn(node.Record); }
  bool Kept(const TTreeNodeData& node) override { return Churn(node.Record) > 0; }
  TColor LeafColour(const TTreeNodeData& node) override;
  std::u16string LabelSize(const TTreeNodeData& node, bool folder_label) override;

 private:
  // Items a tree counts: a current record the filter hides or one removed since the scan
  // takes no part.
  static bool TakesPart(const TMFT_RECORD* record);

  const ScanComparison& comparison_;
  SizeFormat format_;
  // Changes of current folders without one of their own, summed once.
  std::unordered_map<const TMFT_RECORD*, RecordChange> above_compared_;
  std::vector<std::pair<uint64_t, TTreeNodeData>> sorting_;
};

}  // namespace quarvel
