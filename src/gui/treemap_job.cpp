/*
 * Runs one on-screen treemap drawing on the worker thread and finds a node's rectangle in its
 * result. RunTreemapJob points the request at the job's own tree, cancel flag and progress
 * counter, draws the map and its labels, and copies the bitmap into a 32-bit QImage. It then
 * builds a TreemapLayout with a hit index and two record maps. The tree moves into that layout, so
 * the group records its rectangles name live as long as the layout.
 */
#include "gui/treemap_job.h"

#include <string>

#include "image/treemap_image.h"

namespace quarvel {

int32_t TreemapLayout::IndexOf(const TTreeNodeData& node) const {
  // A file-group entry has no record of its own, so it is looked up by its folder's record
  // (ParentRecord); every other node is looked up by its Record.
  const auto& map = node.IsFileGroup ? group_by_folder : by_record;
  const auto it = map.find(node.IsFileGroup ? node.ParentRecord : node.Record);
  return it == map.end() ? -1 : static_cast<int32_t>(it->second);
}

void RunTreemapJob(TreemapJob& job) {
  job.request.tree = job.tree.get();
  job.request.cancel = &job.cancel;
  job.request.progress = &job.progress;
  job.request.collect_rects = true;
  // A set zoom root is pointed at the job's own copy, which outlives the worker's pass; a null one
  // means unzoomed and stays null.
  if (job.request.zoom_root != nullptr) job.request.zoom_root = &job.zoom_root;

  TreemapResult result;
  // A failed or cancelled pass returns here, leaving completed false and the image and layout
  // empty.
  if (!DrawTreemap(job.request, result)) return;
  std::string error;
  // Without a label font the map is still worth showing; the labels are simply missing.
  DrawTreemapLabels(result.bitmap, result.labels, job.font_family.toStdString(),
                    job.font_pixel_size, error);
  if (job.cancel.load()) return;

  // The wrapper only borrows result's buffer, so the converted copy must be made before result
  // goes out of scope.
  const QImage wrapped(result.bitmap.Bits(), result.bitmap.Width(), result.bitmap.Height(),
                       static_cast<qsizetype>(result.bitmap.Stride()), QImage::Format_BGR888);
  // A 32-bit copy: the format the screen blits without converting on every paint.
  job.image = wrapped.convertToFormat(QImage::Format_RGB32);
  job.image.setDevicePixelRatio(job.device_pixel_ratio);

  auto layout = std::make_shared<TreemapLayout>();
  layout->rects = std::move(result.rects);
  layout->free_space = std::move(result.FreeSpaceRect);
  layout->sources = job.request.sources;
  layout->zoomed = job.request.zoom_root != nullptr;
  layout->use_alloc = job.request.use_alloc;
  layout->device_pixel_ratio = job.device_pixel_ratio;
  layout->hit.Build(layout->rects);
  layout->by_record.reserve(layout->rects.size());
  // emplace keeps the first index when two rectangles share a key.
  for (uint32_t i = 0; i < layout->rects.size(); ++i) {
    const TTreeNodeData& node = layout->rects[i].node;
    if (node.IsFileGroup) {
      layout->group_by_folder.emplace(node.ParentRecord, i);
    } else {
      layout->by_record.emplace(node.Record, i);
    }
  }
  // Moved last because the loop above reads the rectangles' records, and the group records belong
  // to this tree; job.tree is null afterwards.
  layout->tree = std::move(job.tree);
  job.layout = std::move(layout);
  job.completed = !job.cancel.load();
}

}  // namespace quarvel
