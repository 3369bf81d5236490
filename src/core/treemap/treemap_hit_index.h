// Finds the deepest laid-out node under a point among the layout rectangles of one drawing.
//
// The search descends from the top node that holds the point: at each level the children
// are tested in tree order, inclusive on both edges of their truncated rectangles (so an
// edge shared by two children belongs to the earlier one), and the first child holding the
// point is entered. A node whose children are not laid out, or none of whose children holds
// the point (its label strip and frame), is the answer. A node with many children gets a
// grid of cells listing the children that touch each cell, so a lookup tests a few
// rectangles instead of every child.
#pragma once

#include <cstdint>
#include <vector>

#include "core/treemap/treemap_draw.h"

namespace quarvel {

// Trunc(x) <= px <= Trunc(x + w) and the same vertically.
bool TreemapRectHolds(const TTM_NODERECT& r, int px, int py);

class TreemapHitIndex {
 public:
  // Indexes the rectangles as DrawTreemap lists them: parents before children, the children
  // of one node next to each other in tree order.
  void Build(const std::vector<TreemapNodeRect>& rects);

  // The index into rects of the deepest node under (px, py), or -1.
  int32_t Find(const std::vector<TreemapNodeRect>& rects, int px, int py) const;

  // The children of a node, as positions in rects.
  uint32_t FirstChild(uint32_t node) const { return nodes_[node].first; }
  uint32_t ChildCount(uint32_t node) const { return nodes_[node].count; }

 private:
  struct Grid {
    int left = 0, top = 0;  // pixel of the first cell
    int cell = 1;           // cell side in pixels
    int cols = 0, rows = 0;
    std::vector<uint32_t> start;    // cols * rows + 1 offsets into entries
    std::vector<uint32_t> entries;  // child positions in tree order, per cell
  };
  struct Node {
    uint32_t first = 0;
    uint32_t count = 0;
    int32_t grid = -1;
  };

  int32_t ChildAt(const std::vector<TreemapNodeRect>& rects, uint32_t node, int px, int py) const;
  void BuildGrid(const std::vector<TreemapNodeRect>& rects, Node& node);

  std::vector<Node> nodes_;
  std::vector<uint32_t> tops_;
  std::vector<Grid> grids_;
};

}  // namespace quarvel
