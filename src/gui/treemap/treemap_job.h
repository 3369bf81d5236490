// One drawing of the on-screen treemap: what to draw, made on the main thread, and what came
// out of it, made on the worker thread and handed back once the drawing has finished.
#pragma once

#include <QImage>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/model/scan_preview.h"
#include "core/treemap/changes_treemap.h"
#include "core/treemap/record_treemap_tree.h"
#include "core/treemap/treemap_draw.h"
#include "core/treemap/treemap_hit_index.h"

namespace quarvel {

struct EarlierScan;

// The rectangle index of each laid-out node by its record (a file-group entry by its
// folder's record): one open-addressing table, built on the worker in one pass and freed in
// one piece, because a drawing of ten million files has millions of entries. A slot holds
// only the rectangle's index (4 bytes); its key is read from the rectangle itself.
class NodeRectLookup {
 public:
  void Build(const std::vector<TreemapNodeRect>& rects);
  // -1 when the node was not laid out. `rects` are those the lookup was built from.
  int32_t Find(const std::vector<TreemapNodeRect>& rects, const TTreeNodeData& node) const;

 private:
  // Of a tree node or of a rectangle: the same key for the same node.
  template <typename Node>
  static uintptr_t KeyOf(const Node& node);
  size_t Slot(uintptr_t key) const;

  std::vector<int32_t> table_;  // rectangle indices, -1 empty; a power of two, at most half full
  int shift_ = 64;              // 64 - log2(table size): the hash's top bits pick the slot
};

// The layout of a finished drawing: everything hit tests and frames need. Its rectangles
// point into the records (and into `tree`'s group records), so it is dropped before the
// records change.
struct TreemapLayout {
  std::unique_ptr<RecordTreemapTree> tree;  // owns the group records the rectangles name
  // A Changes drawing: what it measured, and the earlier scan whose records the rectangles
  // of removed items name (kept alive with them).
  std::shared_ptr<const EarlierScan> earlier;
  std::unique_ptr<ChangesTreemap> changes;  // reads earlier's comparison
  bool nothing_changed = false;             // a Changes drawing of trees without any change
  std::vector<TreemapNodeRect> rects;       // device pixels
  std::vector<TctRectangle> free_space;     // one per source when free space is shown
  std::vector<TreemapLabel> labels;         // the texts drawn, in drawing order
  std::vector<TreemapSource> sources;
  TreemapHitIndex hit;
  NodeRectLookup lookup;
  // Rectangles of items removed since the drawing: framed in red on the image and no longer
  // hit (a point inside one hits the nearest ancestor still there) until the next drawing.
  std::vector<bool> removed;
  bool zoomed = false;
  bool use_alloc = true;
  qreal device_pixel_ratio = 1;
  // The preview of a running scan the records belong to (nullptr: a result's records): held
  // as long as the layout points into it.
  std::shared_ptr<const ScanPreview> preview;

  // The rectangle index of a node, -1 when it was not laid out.
  int32_t IndexOf(const TTreeNodeData& node) const { return lookup.Find(rects, node); }
};

struct TreemapJob {
  // Input. request.tree, cancel and progress point into this job; request.zoom_root at
  // zoom_root when zoomed.
  TreemapRequest request;
  std::unique_ptr<RecordTreemapTree> tree;
  // Set for a Changes drawing, in place of the tree: the comparison it draws, kept alive by
  // the job while it draws.
  std::shared_ptr<const EarlierScan> earlier;
  std::unique_ptr<ChangesTreemap> changes;  // reads earlier's comparison
  TTreeNodeData zoom_root;
  QString font_family;      // empty: the application's font
  int font_pixel_size = 9;  // device pixels
  qreal device_pixel_ratio = 1;
  uint64_t records = 0;  // entries of the sources drawn: the base of the progress figure
  // The preview of a running scan whose records are drawn (nullptr: a result's records); the
  // drawing holds it and reads it without a lease.
  std::shared_ptr<const ScanPreview> preview;

  std::atomic<bool> cancel{false};
  std::atomic<uint64_t> progress{0};

  // Output, valid when completed.
  bool completed = false;
  QImage image;  // RGB32, device pixels, carrying the device pixel ratio
  std::shared_ptr<TreemapLayout> layout;
};

// Draws the job (the core's pass, the labels, the indexes). Runs on the worker thread.
void RunTreemapJob(TreemapJob& job);

}  // namespace quarvel
