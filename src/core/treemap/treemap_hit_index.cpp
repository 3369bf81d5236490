/*
 * Builds a lookup over the layout rectangles of one drawing and answers which deepest node lies
 * under a pixel. Build records each rectangle's children as a run (first, count) under its parent
 * index and keeps parentless rectangles as tops. A node with more than 16 children also gets a
 * uniform grid whose cells list the children touching them. Find goes through the tops and
 * descends through ChildAt until no child holds the point. Build must see the same rects vector
 * that Find is later given.
 */
#include "core/treemap/treemap_hit_index.h"

#include <algorithm>
#include <cmath>

namespace quarvel {
namespace {

// Children beyond this many get a grid; fewer are tested one by one.
constexpr uint32_t kGridThreshold = 16;
// Aim for about this many children per cell.
constexpr double kChildrenPerCell = 2.0;

// Clamps to ±1e9 before the int cast so huge coordinates do not overflow; NaN fails the first test
// and maps to the low bound.
int TruncPixel(float v) {
  if (!(v > -1.0e9f)) return -1000000000;
  if (v > 1.0e9f) return 1000000000;
  return static_cast<int>(v);
}

struct PixelBox {
  int x1, y1, x2, y2;  // inclusive
};

// The far edge is Trunc(x + w) and inclusive, so a tile at x=10.0, w=5.0 covers pixels 10..15 and
// shares pixel 15 with a neighbour starting at 15.0.
PixelBox BoxOf(const TTM_NODERECT& r) {
  return {TruncPixel(r.x), TruncPixel(r.y), TruncPixel(r.x + r.w), TruncPixel(r.y + r.h)};
}

}  // namespace

bool TreemapRectHolds(const TTM_NODERECT& r, int px, int py) {
  const PixelBox b = BoxOf(r);
  return b.x1 <= px && px <= b.x2 && b.y1 <= py && py <= b.y2;
}

void TreemapHitIndex::Build(const std::vector<TreemapNodeRect>& rects) {
  nodes_.assign(rects.size(), Node{});
  tops_.clear();
  grids_.clear();
  for (uint32_t i = 0; i < rects.size(); ++i) {
    const int32_t parent = rects[i].parent;
    if (parent < 0) {
      tops_.push_back(i);
      continue;
    }
    Node& p = nodes_[static_cast<uint32_t>(parent)];
    // first is set only at the first child seen, so the range is right only when a node's children
    // are listed next to each other.
    if (p.count == 0) p.first = i;
    ++p.count;
  }
  // Grids wait until every count is final.
  for (Node& node : nodes_) {
    if (node.count > kGridThreshold) BuildGrid(rects, node);
  }
}

void TreemapHitIndex::BuildGrid(const std::vector<TreemapNodeRect>& rects, Node& node) {
  PixelBox all{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (uint32_t c = node.first; c < node.first + node.count; ++c) {
    const PixelBox b = BoxOf(rects[c].rect);
    all.x1 = std::min(all.x1, b.x1);
    all.y1 = std::min(all.y1, b.y1);
    all.x2 = std::max(all.x2, b.x2);
    all.y2 = std::max(all.y2, b.y2);
  }
  const double width = static_cast<double>(all.x2) - all.x1 + 1;
  const double height = static_cast<double>(all.y2) - all.y1 + 1;
  // Example: 40 children over a 200x100 box give cells = 20, cell = ceil(sqrt(20000 / 20)) = 32,
  // cols = 199 / 32 + 1 = 7, rows = 99 / 32 + 1 = 4.
  const double cells = std::max(1.0, node.count / kChildrenPerCell);
  Grid grid;
  grid.left = all.x1;
  grid.top = all.y1;
  grid.cell = std::max(1, static_cast<int>(std::ceil(std::sqrt(width * height / cells))));
  grid.cols = static_cast<int>((width - 1) / grid.cell) + 1;
  grid.rows = static_cast<int>((height - 1) / grid.cell) + 1;
  const size_t cell_count = static_cast<size_t>(grid.cols) * static_cast<size_t>(grid.rows);

  // Two passes: count the entries per cell, then fill them in tree order.
  const auto each_cell = [&](const PixelBox& b, auto&& visit) {
    const int cx1 = (b.x1 - grid.left) / grid.cell, cx2 = (b.x2 - grid.left) / grid.cell;
    const int cy1 = (b.y1 - grid.top) / grid.cell, cy2 = (b.y2 - grid.top) / grid.cell;
    for (int cy = cy1; cy <= cy2; ++cy) {
      for (int cx = cx1; cx <= cx2; ++cx) {
        visit(static_cast<size_t>(cy) * static_cast<size_t>(grid.cols) + static_cast<size_t>(cx));
      }
    }
  };
  // Counts go into start[cell + 1], so the prefix sum below turns start[i] into the offset of cell
  // i's first entry and start[cell_count] into the total.
  grid.start.assign(cell_count + 1, 0);
  for (uint32_t c = node.first; c < node.first + node.count; ++c) {
    each_cell(BoxOf(rects[c].rect), [&](size_t cell) { ++grid.start[cell + 1]; });
  }
  for (size_t i = 0; i < cell_count; ++i) grid.start[i + 1] += grid.start[i];
  grid.entries.resize(grid.start[cell_count]);
  // One write cursor per cell; children are visited by ascending index, so each cell's entries
  // stay in tree order.
  std::vector<uint32_t> fill(grid.start.begin(), grid.start.end() - 1);
  for (uint32_t c = node.first; c < node.first + node.count; ++c) {
    each_cell(BoxOf(rects[c].rect), [&](size_t cell) { grid.entries[fill[cell]++] = c; });
  }
  node.grid = static_cast<int32_t>(grids_.size());
  grids_.push_back(std::move(grid));
}

int32_t TreemapHitIndex::ChildAt(const std::vector<TreemapNodeRect>& rects, uint32_t node, int px,
                                 int py) const {
  const Node& n = nodes_[node];
  if (n.grid < 0) {
    for (uint32_t c = n.first; c < n.first + n.count; ++c) {
      if (TreemapRectHolds(rects[c].rect, px, py)) return static_cast<int32_t>(c);
    }
    return -1;
  }
  const Grid& g = grids_[static_cast<size_t>(n.grid)];
  // A point left of or above the grid, or past its last cell, lies in no child.
  if (px < g.left || py < g.top) return -1;
  const int cx = (px - g.left) / g.cell, cy = (py - g.top) / g.cell;
  if (cx >= g.cols || cy >= g.rows) return -1;
  const size_t cell =
      static_cast<size_t>(cy) * static_cast<size_t>(g.cols) + static_cast<size_t>(cx);
  // Entries are in tree order, so the first that holds the point is the earliest child.
  for (uint32_t e = g.start[cell]; e < g.start[cell + 1]; ++e) {
    const uint32_t c = g.entries[e];
    if (TreemapRectHolds(rects[c].rect, px, py)) return static_cast<int32_t>(c);
  }
  return -1;
}

int32_t TreemapHitIndex::Find(const std::vector<TreemapNodeRect>& rects, int px, int py) const {
  // An index built for a list of another size answers nothing.
  if (nodes_.size() != rects.size()) return -1;
  for (uint32_t top : tops_) {
    if (!TreemapRectHolds(rects[top].rect, px, py)) continue;
    uint32_t node = top;
    for (;;) {
      const int32_t child = ChildAt(rects, node, px, py);
      // No child holds the point: the node itself (a leaf, or its label strip and frame) is the
      // answer.
      if (child < 0) return static_cast<int32_t>(node);
      node = static_cast<uint32_t>(child);
    }
  }
  return -1;
}

}  // namespace quarvel
