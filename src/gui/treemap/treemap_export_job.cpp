/*
 * Prepares and runs one treemap export. The constructor, on the main thread, copies the scene into
 * a private request: a tree of the job's own, sources whose roots go through that tree, the zoom
 * root, colours and shading, and pointers to the job's cancel flag and progress counter. Start
 * hands Run to the scan session as a Read job. Run draws, labels and writes the PNG, moving stage_
 * forward so that Percent can report it. Wait stops the session ticket and marks a job that never
 * reached kDone as cancelled.
 */
#include "gui/treemap/treemap_export_job.h"

#include <algorithm>

#include "core/i18n/translate.h"
#include "core/platform/fs_names.h"
#include "gui/session/scan_session.h"
#include "image/treemap_image.h"

namespace quarvel {

namespace {

// Counts what a drawing of this node visits: the files and folders in all its subfolders. A node
// without a record counts 0.
uint64_t RecordsBelow(const TTreeNodeData& node) {
  if (node.Record == nullptr) return 0;
  return node.Record->SubFoldersNumFiles() + node.Record->SubFoldersNumDirs();
}

}  // namespace

TreemapExportJob::TreemapExportJob(const TreemapExportScene& scene,
                                   const TreemapExportOptions& options)
    : font_family_(scene.font_family),
      font_pixel_size_(scene.font_pixel_size),
      path_(options.path) {
  if (scene.model == nullptr) return;  // no tree: Run reports it
  tree_ = std::make_unique<RecordTreemapTree>(scene.model->ChildRules());
  TreemapRequest& r = request_;
  r.tree = tree_.get();
  r.sources = TreemapSourcesFor(*scene.model, scene.sources, scene.disk_sizes);
  for (TreemapSource& source : r.sources) {
    // Each root with a node is replaced by what the job's own tree gives back for it, so the
    // drawing goes through tree_ and not through the model.
    if (source.has_node) source.root = tree_->Own(source.root);
  }
  if (scene.zoom_root) {
    zoom_root_ = tree_->Own(*scene.zoom_root);
    r.zoom_root = &zoom_root_;
    // When zoomed, the progress base is the zoom root's records alone. Otherwise it is the sum
    // over every source that has a node.
    records_ = RecordsBelow(zoom_root_);
  } else {
    for (const TreemapSource& source : r.sources) {
      if (source.has_node) records_ += RecordsBelow(source.root);
    }
  }
  r.width = options.width;
  r.height = options.height;
  r.border = 0;  // an image file has no border
  r.show_free_space = options.free_space;
  r.use_alloc = scene.show_allocated;
  r.gray = options.gray;
  r.show_labels = scene.show_labels;
  r.size_format = scene.size_format;
  r.free_space_caption = FileNameToUtf16(_("      可用空间:"));
  r.drive_entry_texts = scene.drive_entry_texts;
  r.palette = scene.colors.tm_pallete;
  r.file_extensions = scene.colors.tm_fileextensions;
  r.color_by_size = scene.colors.bColorBySize;
  r.ext_sizes_top12 = scene.ext_sizes_top12;
  // An exported image is shaded at full resolution, every pixel computed.
  r.shading.tm_FastDraw = false;
  r.shading.GradientEnabled = scene.gradient;
  r.cancel = &cancel_;
  r.progress = &progress_;
}

TreemapExportJob::~TreemapExportJob() {
  // The cancel comes before the wait, so a worker that is already drawing stops early and the wait
  // stays short.
  Cancel();
  Wait();
}

void TreemapExportJob::Start(ScanSession& session) {
  session_ = &session;
  ticket_ = session.Read([this](const LeasedRecords&, std::stop_token) { Run(); }, {});
}

void TreemapExportJob::Wait() {
  if (session_ == nullptr) return;
  session_->Stop(ticket_);
  session_ = nullptr;
  // Run never reached kDone, because the ticket was stopped before it ran. The job counts as
  // cancelled, and Finished() becomes true.
  if (stage_.load() != Stage::kDone) {
    cancelled_ = true;
    stage_.store(Stage::kDone);
  }
}

int TreemapExportJob::Percent() const {
  switch (stage_.load()) {
    case Stage::kDrawing: {
      if (records_ == 0) return 0;
      const uint64_t done = std::min(progress_.load(std::memory_order_relaxed), records_);
      // The drawing fills 0 to 80. For example, 500 of 2000 records gives 500 * 80 / 2000 = 20.
      // Progress past records_ is clamped, so this stage never reports more than 80.
      return static_cast<int>(done * 80 / records_);
    }
    case Stage::kLabels:
      return 85;
    case Stage::kWriting:
      return 90;
    case Stage::kDone:
      return 100;
  }
  return 0;
}

void TreemapExportJob::Run() {
  if (tree_ == nullptr) {
    error_ = path_ + ": there is no folder tree to draw";
  } else if (request_.width <= 0 || request_.height <= 0) {
    error_ = path_ + ": invalid image size " + std::to_string(request_.width) + "x" +
             std::to_string(request_.height);
  } else {
    TreemapResult result;
    // Each stage runs only if the one before it succeeded and no cancel has come. A failure leaves
    // its text in error_, and control falls through to kDone.
    if (DrawTreemap(request_, result) && !cancel_.load()) {
      stage_.store(Stage::kLabels);
      if (DrawTreemapLabels(result.bitmap, result.labels, font_family_, font_pixel_size_, error_) &&
          !cancel_.load()) {
        stage_.store(Stage::kWriting);
        succeeded_ = WriteTreemapPng(result.bitmap, path_, error_, &cancel_);
      }
    }
  }
  // A cancel that came after the file was committed changes nothing: the file is there.
  cancelled_ = !succeeded_ && cancel_.load();
  // A cancelled job reports no error text, whichever stage it stopped in.
  if (cancelled_) error_.clear();
  stage_.store(Stage::kDone);
}

}  // namespace quarvel
