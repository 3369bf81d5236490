// One drawing of the on-screen treemap: what to draw, made on the main thread, and what came
// out of it, made on the worker thread and handed back once the drawing has finished.
#pragma once

#include <QImage>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/treemap/record_treemap_tree.h"
#include "core/treemap/treemap_draw.h"
#include "core/treemap/treemap_hit_index.h"

namespace quarvel {

// The layout of a finished drawing: everything hit tests and frames need. Its rectangles
// point into the records (and into `tree`'s group records), so it is dropped before the
// records change.
struct TreemapLayout {
  std::unique_ptr<RecordTreemapTree> tree;  // owns the group records the rectangles name
  std::vector<TreemapNodeRect> rects;       // device pixels
  std::vector<TctRectangle> free_space;     // one per source when free space is shown
  std::vector<TreemapSource> sources;
  TreemapHitIndex hit;
  // Rectangle of a node by its record; file-group entries by their folder's record.
  std::unordered_map<const TMFT_RECORD*, uint32_t> by_record;
  std::unordered_map<const TMFT_RECORD*, uint32_t> group_by_folder;
  bool zoomed = false;
  bool use_alloc = true;
  qreal device_pixel_ratio = 1;

  // The rectangle index of a node, -1 when it was not laid out.
  int32_t IndexOf(const TTreeNodeData& node) const;
};

struct TreemapJob {
  // Input. request.tree, cancel and progress point into this job; request.zoom_root at
  // zoom_root when zoomed.
  TreemapRequest request;
  std::unique_ptr<RecordTreemapTree> tree;
  TTreeNodeData zoom_root;
  QString font_family;      // empty: the application's font
  int font_pixel_size = 9;  // device pixels
  qreal device_pixel_ratio = 1;
  uint64_t records = 0;  // entries of the sources drawn: the base of the progress figure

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
