/*
 * Runs one on-screen treemap drawing on the worker and packs its result. RunTreemapJob points the
 * request at the job's own tree (or its Changes measure), cancel flag and progress counter. It
 * draws the map and its labels, copies the bitmap into an RGB32 image, and builds a TreemapLayout
 * that takes over the job's tree, comparison and preview. NodeRectLookup is the layout's index
 * from a node's record to its rectangle. It is an open-addressing table with linear probing: its
 * slots hold rectangle indices, and keys are read back from the rectangles themselves.
 */
#include "gui/treemap/treemap_job.h"

#include <string>

#include "core/model/record_leases.h"
#include "image/treemap_image.h"

namespace quarvel {

template <typename Node>
uintptr_t NodeRectLookup::KeyOf(const Node& node) {
  // Records are aligned, so the low bit is free to tell a folder's file-group entry from
  // the folder itself.
  return node.IsFileGroup ? reinterpret_cast<uintptr_t>(node.ParentRecord) | 1
                          : reinterpret_cast<uintptr_t>(node.Record);
}

size_t NodeRectLookup::Slot(uintptr_t key) const {
  // Fibonacci hashing: the multiply spreads the aligned pointer bits over the top bits.
  const uint64_t h = static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ull;
  // The top bits of the product pick the slot: with shift_ 60 the top 4 bits give one of 16 slots.
  return static_cast<size_t>(h >> shift_);
}

void NodeRectLookup::Build(const std::vector<TreemapNodeRect>& rects) {
  // The capacity is the smallest power of two, at least 16, that reaches twice the rectangle
  // count. shift_ drops by one per doubling, so Slot keeps log2(capacity) top bits. For example,
  // 100 rectangles give 16→32→64→128→256, with shift 56.
  size_t capacity = 16;
  shift_ = 60;
  while (capacity < rects.size() * 2) {
    capacity *= 2;
    --shift_;
  }
  table_.assign(capacity, -1);
  for (size_t i = 0; i < rects.size(); ++i) {
    const uintptr_t key = KeyOf(rects[i]);
    // A rectangle with no record has key 0. It is never stored, and Find returns -1 for such a
    // node.
    if (key == 0) continue;
    size_t slot = Slot(key);
    // A node laid out twice keeps its last rectangle.
    while (table_[slot] >= 0 && KeyOf(rects[static_cast<size_t>(table_[slot])]) != key) {
      // Linear probing wraps with a mask, which works because the capacity is a power of two.
      slot = (slot + 1) & (capacity - 1);
    }
    table_[slot] = static_cast<int32_t>(i);
  }
}

int32_t NodeRectLookup::Find(const std::vector<TreemapNodeRect>& rects,
                             const TTreeNodeData& node) const {
  const uintptr_t key = KeyOf(node);
  // An empty table means Build has not run, so nothing is found.
  if (key == 0 || table_.empty()) return -1;
  for (size_t slot = Slot(key);; slot = (slot + 1) & (table_.size() - 1)) {
    const int32_t rect = table_[slot];
    // An empty slot ends the probe. Build never removes entries, so a stored key always sits
    // before the first empty slot of its run.
    if (rect < 0) return -1;
    if (KeyOf(rects[static_cast<size_t>(rect)]) == key) return rect;
  }
}

void RunTreemapJob(TreemapJob& job) {
  QUARVEL_EXPECT_RECORD_LEASE(LeaseKind::kRead);
  // A Changes drawing takes both the tree and the sizes from the comparison. Otherwise the drawing
  // walks the job's own RecordTreemapTree.
  if (job.changes != nullptr) {
    job.request.tree = job.changes.get();
    job.request.measure = job.changes.get();
  } else {
    job.request.tree = job.tree.get();
  }
  job.request.cancel = &job.cancel;
  job.request.progress = &job.progress;
  job.request.collect_rects = true;
  // The zoom root is repointed at the job's own copy, which lives as long as the job that the
  // worker holds.
  if (job.request.zoom_root != nullptr) job.request.zoom_root = &job.zoom_root;

  TreemapResult result;
  // A draw that fails or is cancelled leaves completed false and layout empty, so the renderer
  // hands nothing back.
  if (!DrawTreemap(job.request, result)) return;
  std::string error;
  // Without a label font the map is still worth showing; the labels are simply missing.
  DrawTreemapLabels(result.bitmap, result.labels, job.font_family.toStdString(),
                    job.font_pixel_size, error);
  // A label failure is ignored, but a cancel during the labels ends the job before the image and
  // indexes are built.
  if (job.cancel.load()) return;

  const QImage wrapped(result.bitmap.Bits(), result.bitmap.Width(), result.bitmap.Height(),
                       static_cast<qsizetype>(result.bitmap.Stride()), QImage::Format_BGR888);
  // A 32-bit copy: the format the screen blits without converting on every paint.
  job.image = wrapped.convertToFormat(QImage::Format_RGB32);
  job.image.setDevicePixelRatio(job.device_pixel_ratio);

  auto layout = std::make_shared<TreemapLayout>();
  layout->rects = std::move(result.rects);
  layout->free_space = std::move(result.FreeSpaceRect);
  layout->labels = std::move(result.labels);
  layout->sources = job.request.sources;
  layout->zoomed = job.request.zoom_root != nullptr;
  layout->use_alloc = job.request.use_alloc;
  layout->device_pixel_ratio = job.device_pixel_ratio;
  // Both indexes are built here on the worker, so the main thread gets them ready for hit tests
  // and frames.
  layout->hit.Build(layout->rects);
  layout->lookup.Build(layout->rects);
  if (job.changes != nullptr) {
    // Churn is summed over the zoom root alone when zoomed, else over every source root. A total
    // of 0 means nothing under the drawn roots changed.
    uint64_t churn = 0;
    if (job.request.zoom_root != nullptr) {
      churn = job.changes->Churn(job.request.zoom_root->Record);
    } else {
      for (const TreemapSource& source : job.request.sources) {
        churn += job.changes->Churn(source.root.Record);
      }
    }
    layout->nothing_changed = churn == 0;
  }
  // The layout takes ownership of the tree, the comparison and the preview, which its rectangles
  // point into.
  layout->tree = std::move(job.tree);
  layout->changes = std::move(job.changes);
  layout->earlier = std::move(job.earlier);
  layout->preview = job.preview;
  job.layout = std::move(layout);
  // A cancel that arrives after drawing still leaves a built layout, but with completed false it
  // is not handed back.
  job.completed = !job.cancel.load();
}

}  // namespace quarvel
