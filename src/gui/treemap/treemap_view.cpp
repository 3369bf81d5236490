/*
 * The treemap widget. It asks a TreemapRenderer for drawings of the folder tree's sources, of a
 * comparison's changes, or of a running scan's preview. It shows the finished image and maps
 * mouse, keyboard and selection between its rectangles and the tree's model indexes. MakeJob
 * snapshots the view's options into a job when the renderer starts one, and OnDrawingFinished
 * installs the image together with the layout that hit tests, frames and focus read. Changes that
 * may leave the rectangles naming the wrong records drop the layout before requesting a new
 * drawing. The zoom root is a persistent index, kept across model resets by its path.
 */
#include "gui/treemap/treemap_view.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFontInfo>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "core/model/ntfs_files.h"
#include "core/sources/earlier_scan.h"
#include "core/views/scan_mark_text.h"
#include "gui/system/change_look.h"
#include "gui/system/qt_text.h"
#include "gui/tree/folder_tree_item_model.h"
#include "gui/tree/folder_tree_view.h"
#include "gui/treemap/treemap_job.h"
#include "gui/treemap/treemap_renderer.h"
#include "gui/treemap/treemap_texts.h"

namespace quarvel {
namespace {

constexpr QColor kSelectionFrame(255, 255, 255);
constexpr QColor kHoverFrame(176, 176, 176);
// The kinds the legend names, in its order.
constexpr ChangeKind kLegendKinds[] = {ChangeKind::kNew, ChangeKind::kRemoved, ChangeKind::kGrown,
                                       ChangeKind::kShrunk};
constexpr int kLegendMargin = 6;  // from the map's corner and inside the box
constexpr int kLegendGap = 12;    // between entries

// Truncates a float coordinate toward zero, clamped to ±1e9 so the int cannot overflow. NaN fails
// the first test and maps to the low bound. For example, 12.9 gives 12 and -0.5 gives 0.
int TruncPixel(float v) {
  if (!(v > -1.0e9f)) return -1000000000;
  if (v > 1.0e9f) return 1000000000;
  return static_cast<int>(v);
}

// The row path of an index from the top level down: compares in tree (pre-)order.
std::vector<int> RowPath(QModelIndex index) {
  // Rows are collected from leaf to root, then reversed. Vectors compare lexicographically, so
  // {0,2} < {0,2,1} < {1}: a parent comes before its children, and those come before later
  // siblings.
  std::vector<int> rows;
  for (; index.isValid(); index = index.parent()) rows.push_back(index.row());
  std::reverse(rows.begin(), rows.end());
  return rows;
}

}  // namespace

TreemapView::TreemapView(FolderTreeView* tree, QWidget* parent)
    : QWidget(parent), tree_(tree), model_(tree->TreeModel()) {
  // Mouse tracking gives hover frames and status text without a pressed button.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // Every pixel is painted in paintEvent (image, black margins or placeholder), so Qt need not
  // clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumHeight(30);
  setAccessibleName(QString());
  // The renderer calls MakeJob only when it is ready to start a drawing, and calls
  // OnDrawingFinished only for completed ones. It is parented to the view, so it is deleted with
  // it.
  renderer_ = new TreemapRenderer(
      [this] { return MakeJob(); },
      [this](std::shared_ptr<TreemapJob> job) { OnDrawingFinished(job); }, this);
  // The clock runs from the first request of a series: a drawing started again because a
  // request came while it ran (a resize, an option) continues the same wait for the user.
  connect(renderer_, &TreemapRenderer::drawingStarted, this, [this] {
    // A running timer means this start continues a series, so the clock keeps its earlier start.
    if (progress_timer_.isActive()) return;
    drawing_clock_.start();
    progress_timer_.start();
  });

  hint_timer_.setSingleShot(true);
  hint_timer_.setInterval(kHintDelayMs);
  // A single shot: the hint appears once, a fixed delay after the mouse reaches a new item.
  connect(&hint_timer_, &QTimer::timeout, this, &TreemapView::ShowHint);
  resize_timer_.setSingleShot(true);
  resize_timer_.setInterval(kResizeSettleMs);
  // Each resize restarts this timer, so a drawing is requested only once resizing pauses. It is
  // unforced, so returning to the drawn size asks for nothing.
  connect(&resize_timer_, &QTimer::timeout, this, [this] { RequestDrawing(false); });
  preview_timer_.setSingleShot(true);
  connect(&preview_timer_, &QTimer::timeout, this, [this] { RequestPreviewDrawing(); });
  // Repaints the notice of a long drawing, and once more when the drawing is over or was
  // cancelled, which takes the notice away.
  progress_timer_.setInterval(100);
  connect(&progress_timer_, &QTimer::timeout, this, [this] {
    // The timer stops itself once the renderer is idle, after this one last repaint clears the
    // notice.
    if (!renderer_->Busy()) progress_timer_.stop();
    update();
  });

  // The tree's selection is the map's selection: a change there repaints the frames.
  connect(tree_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { update(); });
  // A reset invalidates the zoom root's index: keep its path, find it again afterwards.
  connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
    // The path is saved while zoom_root_ is still valid; after the reset the index would be gone.
    RememberZoomPath();
    // A preview's drawing and layout hold the preview they were made from: they stay until
    // the drawing of a newer one replaces them.
    if (preview_ != nullptr) return;
    // Otherwise the running drawing and the layout would keep reading records the reset may
    // change.
    renderer_->Stop();
    DropLayout();
  });
  connect(model_, &QAbstractItemModel::modelReset, this, [this] {
    // During a tree change, EndTreeChange restores the zoom and redraws instead.
    if (tree_changing_) return;
    RestoreZoomPath();
    Redraw();
  });
  // Children are laid out in the tree's order.
  connect(model_, &FolderTreeItemModel::sortApplied, this, [this] {
    if (!tree_changing_) Redraw();
  });
}

TreemapView::~TreemapView() {
  // The renderer stops and waits for its worker while the view's members, which its callbacks use,
  // still exist.
  renderer_->Stop();
}

// ---- What is drawn

void TreemapView::SetSession(std::shared_ptr<ScanSession> session) {
  renderer_->SetSession(std::move(session));
}

void TreemapView::SetSources(std::vector<TNTFS_FILES*> sources,
                             std::vector<TDiskSizeInfo> disk_sizes) {
  // The preview's drawing and layout point into the preview's records, so they must go before
  // other sources are set.
  EndPreview();
  sources_ = std::move(sources);
  disk_sizes_ = std::move(disk_sizes);
  if (!tree_changing_) Redraw();
}

void TreemapView::SetComparison(std::shared_ptr<const EarlierScan> earlier) {
  const bool was_showing = ShowingChanges();
  earlier_ = std::move(earlier);
  // Without a comparison the normal map shows; the choice of the Changes map stays for the
  // next comparison (a rescan is compared again) until it is switched off.
  if (was_showing || ShowingChanges()) {
    // The rectangles of the last drawing may name the records of the comparison let go.
    DropLayout();
    Redraw();
  }
  // The signal is emitted on every call, even when the comparison presence is unchanged.
  emit comparisonChanged(earlier_ != nullptr);
}

void TreemapView::SetShowChanges(bool on) {
  const bool was_showing = ShowingChanges();
  show_changes_ = on;
  // The flag is stored either way, but nothing is redrawn unless what the map shows actually
  // switches.
  if (ShowingChanges() == was_showing) return;
  DropLayout();
  Redraw();
}

void TreemapView::ShowPreview(std::vector<TNTFS_FILES*> sources,
                              std::vector<TDiskSizeInfo> disk_sizes,
                              std::shared_ptr<const ScanPreview> preview) {
  sources_ = std::move(sources);
  disk_sizes_ = std::move(disk_sizes);
  preview_ = std::move(preview);
  if (tree_changing_) {
    // The first preview of a scan: the dimmed picture of the last result stays until the
    // preview's own is drawn.
    tree_changing_ = false;
    RestoreZoomPath();
    ZoomChanged();
  }
  // With a preview set, the request goes through RequestPreviewDrawing's rate limit.
  Redraw();
}

void TreemapView::EndPreview() {
  if (preview_ == nullptr) return;
  // The drawing under way and the layout point into the preview.
  renderer_->Stop();
  DropLayout();
  preview_timer_.stop();
  // A pending preview redraw and the rate-limit clock are forgotten, so the next preview is drawn
  // without waiting.
  preview_again_ = false;
  preview_clock_.invalidate();
  preview_.reset();
}

void TreemapView::BeginTreeChange() {
  // The zoom path must be saved before the layout and renderer go, while zoom_root_ still points
  // at a live row.
  RememberZoomPath();
  tree_changing_ = true;
  EndPreview();
  renderer_->Stop();
  resize_timer_.stop();
  progress_timer_.stop();
  DropLayout();
  // A copy of the last picture with half-transparent black over it. paintEvent shows dimmed_
  // instead of image_ until the next drawing finishes.
  if (!image_.isNull()) {
    dimmed_ = image_.copy();
    QPainter painter(&dimmed_);
    painter.fillRect(QRect(QPoint(0, 0), dimmed_.size()), QColor(0, 0, 0, 128));
  }
  update();
}

void TreemapView::EndTreeChange() {
  tree_changing_ = false;
  // The zoom is restored from the saved path before the redraw, so the new job is made for the
  // same folder.
  RestoreZoomPath();
  ZoomChanged();
  Redraw();
}

void TreemapView::Clear() {
  EndPreview();
  renderer_->Stop();
  sources_.clear();
  disk_sizes_.clear();
  DropLayout();
  image_ = QImage();
  dimmed_ = QImage();
  drawn_size_ = QSize();
  zoom_root_ = QPersistentModelIndex();
  // The saved path is forgotten too, so a later reset does not bring back the cleared zoom.
  zoom_path_saved_ = false;
  SetCaption(QString());
  ZoomChanged();
  update();
}

void TreemapView::Redraw() {
  // Forced: a new drawing is requested even at the size already drawn, since some option or data
  // changed.
  RequestDrawing(true);
}

void TreemapView::RequestDrawing(bool force) {
  // While hidden, the request is remembered and showEvent makes it, so hidden views never draw.
  if (tree_changing_ || sources_.empty()) return;
  if (!isVisible()) {
    draw_when_shown_ = true;
    return;
  }
  if (preview_ != nullptr) {
    // Previews have their own rate-limited path, so a fast-changing scan is not redrawn on every
    // update.
    RequestPreviewDrawing();
    return;
  }
  // A drawing at this size is there or on its way.
  if (!force && (layout_ != nullptr || renderer_->Busy()) && size() == drawn_size_ &&
      devicePixelRatioF() == drawn_ratio_) {
    return;
  }
  // If a drawing is running, the renderer cancels it and makes one new job once the worker stops.
  renderer_->Request();
}

void TreemapView::RequestPreviewDrawing() {
  if (preview_ == nullptr || tree_changing_ || sources_.empty()) return;
  if (renderer_->Busy()) {
    // A request while busy is only noted; OnDrawingFinished calls back here when the drawing ends.
    preview_again_ = true;
    return;
  }
  // The wait counts from the start of the last preview drawing. With a period of P ms and 300 ms
  // elapsed, it waits P − 300. The first preview has an invalid clock, so it waits 0.
  const qint64 wait = preview_clock_.isValid() ? kPreviewRedrawMs - preview_clock_.elapsed() : 0;
  if (wait > 0) {
    // A timer that is already running keeps its deadline, so repeated requests do not push the
    // drawing later.
    if (!preview_timer_.isActive()) preview_timer_.start(static_cast<int>(wait));
    return;
  }
  preview_again_ = false;
  preview_clock_.start();
  renderer_->Request();
}

bool TreemapView::Drawing() const {
  return renderer_->Busy();
}

QString TreemapView::DrawingNotice() const {
  // No notice unless a drawing runs, its clock has started, and at least kDrawingNoticeMs have
  // passed.
  if (!renderer_->Busy() || !drawing_clock_.isValid()) return {};
  const qint64 elapsed = drawing_clock_.elapsed();
  if (elapsed < kDrawingNoticeMs) return {};
  QString text = Tr("显示树图") + QStringLiteral("...");
  const TreemapJob* running = renderer_->Running();
  // The percentage is shown only for large drawings and only after kProgressDelayMs, clamped to
  // 100. For example, 250000 done of 1000000 gives 25%.
  if (running != nullptr && running->records > kProgressRecords && elapsed >= kProgressDelayMs) {
    const uint64_t done = std::min(running->progress.load(), running->records);
    text += QStringLiteral(" %1%").arg(done * 100 / running->records);
  }
  return text;
}

std::shared_ptr<TreemapJob> TreemapView::MakeJob() {
  // Returning nullptr makes the renderer start nothing, so Busy() stays false.
  if (tree_changing_ || sources_.empty() || width() <= 0 || height() <= 0) return nullptr;
  auto job = std::make_shared<TreemapJob>();
  FolderTreeModel& tree = model_->Tree();
  const bool changes = ShowingChanges();
  if (changes) {
    job->earlier = earlier_;
    job->changes = std::make_unique<ChangesTreemap>(earlier_->comparison, size_format_);
  } else {
    job->tree = std::make_unique<RecordTreemapTree>(tree.ChildRules());
  }
  job->preview = preview_;
  // The device pixel ratio is read once, so the size, scale and font below all use the same value.
  const qreal ratio = devicePixelRatioF();
  // Pixel sizes are given for 96 dpi at a device pixel ratio of 1.
  const double scale = ratio * logicalDpiX() / 96.0;
  const auto scaled = [scale](int pixels) { return static_cast<int>(std::lround(pixels * scale)); };

  TreemapRequest& r = job->request;
  // The logical size becomes device pixels, rounded: 801 wide at 1.25 gives 1001.25, so 1001.
  r.width = static_cast<int>(std::lround(width() * ratio));
  r.height = static_cast<int>(std::lround(height() * ratio));
  r.border = scaled(4);
  r.use_alloc = use_alloc_;
  r.show_labels = show_labels_;
  r.text_height = scaled(12);
  r.text_min_width = scaled(80);
  r.size_format = size_format_;
  r.free_space_caption = ToU16(Tr("      可用空间:"));
  r.drive_entry_texts = drive_entry_texts_;
  r.palette = colors_.tm_pallete;
  r.file_extensions = colors_.tm_fileextensions;
  r.color_by_size = colors_.bColorBySize;
  r.ext_sizes_top12 = ext_sizes_top12_;
  // The screen uses the fast cushion shading, unlike the export job, which computes every pixel.
  r.shading.tm_FastDraw = true;
  r.shading.GradientEnabled = gradient_;
  job->device_pixel_ratio = ratio;
  job->font_family = label_font_.family();
  // The label font is 0.8 of its pixel size, in device pixels and truncated: 12 px at ratio 2
  // gives 19.2, so 19.
  job->font_pixel_size = static_cast<int>(0.8 * LabelFontPixelSize() * ratio);

  const std::optional<TTreeNodeData> zoom = NodeOf(zoom_root_);
  if (zoom.has_value()) {
    // The Changes map has no file-group entries: a zoomed entry shows its folder.
    job->zoom_root = changes
                         ? ChangesTreemap::Node(
                               zoom->IsFileGroup ? zoom->ParentRecord : zoom->Record, zoom->Depth)
                         : job->tree->Own(*zoom);
    r.zoom_root = &job->zoom_root;
    // Making a job also updates the caption, so the caption follows the drawing being made.
    SetCaption(TreemapZoomCaption(*zoom, size_format_.number));
  } else {
    // Free space only unzoomed; the progress text only for sources drawn side by side.
    r.show_free_space = show_free_space_ && !changes;
    r.sources = TreemapSourcesFor(tree, sources_, disk_sizes_);
    // The progress base is the largest file list among the sources, not their sum.
    for (const TNTFS_FILES* source : sources_) {
      if (source != nullptr)
        job->records = std::max<uint64_t>(job->records, source->FFileList.size());
    }
    SetCaption(TreemapSourcesCaption(r.sources));
  }
  // The size and ratio are remembered so that unforced requests at the same size and ratio are
  // skipped in RequestDrawing.
  drawn_size_ = size();
  drawn_ratio_ = ratio;
  return job;
}

void TreemapView::OnDrawingFinished(const std::shared_ptr<TreemapJob>& job) {
  progress_timer_.stop();
  image_ = job->image;
  dimmed_ = QImage();
  layout_ = job->layout;
  // Hover and focus hold rectangle indices of the old layout, so they are reset with it.
  hover_ = -1;
  focus_ = -1;
  update();
  emit drawingFinished();
  // A preview request that came in while this drawing ran is made now.
  if (preview_ != nullptr && preview_again_) RequestPreviewDrawing();
}

void TreemapView::FrameDeleted(const std::vector<const TMFT_RECORD*>& records) {
  if (layout_ == nullptr || image_.isNull() || records.empty()) return;
  // Resize keeps marks from earlier calls and adds false for the rest, so removals accumulate
  // until the next drawing.
  layout_->removed.resize(layout_->rects.size());
  const qreal ratio = layout_->device_pixel_ratio;
  // The image is painted in device pixels, where the rectangles are.
  image_.setDevicePixelRatio(1);
  {
    QPainter painter(&image_);
    // The wide pen is two logical pixels in device pixels and at least 1: ratio 1.5 gives 3.
    const int wide_pen = std::max(1, static_cast<int>(std::lround(2 * ratio)));
    const auto frame = [&](int32_t i) {
      // Each rectangle is framed once; later calls for the same record skip it.
      if (i < 0 || layout_->removed[static_cast<size_t>(i)]) return;
      layout_->removed[static_cast<size_t>(i)] = true;
      const TTM_NODERECT& r = layout_->rects[static_cast<size_t>(i)].rect;
      const int whole_width = TruncPixel(r.w);
      if (whole_width <= 1) return;  // too narrow to show a frame
      // On small tiles the pen drops to 1. For example, with a wide pen of 3, a tile 5 px wide
      // gives 3 >= 2, so 1, while a tile 10 px wide gives 3 >= 5 false, so 3.
      const int pen = wide_pen >= whole_width / 2 ? 1 : wide_pen;
      // Inset by half the pen so the stroke stays inside the tile: a pen of 3 moves each edge in
      // by 1.
      const int half = pen / 2;
      const int x1 = TruncPixel(r.x) + half, y1 = TruncPixel(r.y) + half;
      const int x2 = TruncPixel(r.x + r.w) - half, y2 = TruncPixel(r.y + r.h) - half;
      painter.setPen(QPen(QColor(255, 0, 0), pen, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
      const QPoint corners[] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
      painter.drawPolygon(corners, 4);
    };
    for (const TMFT_RECORD* record : records) {
      TTreeNodeData node;
      // Only the Record field is set, forming a lookup key for a plain node.
      node.Record = const_cast<TMFT_RECORD*>(record);
      frame(layout_->IndexOf(node));
      // A folder's file-group entry goes with it.
      node.IsFileGroup = true;
      // A file-group entry is keyed by its folder's record, which is the same record here.
      node.ParentRecord = node.Record;
      frame(layout_->IndexOf(node));
    }
  }
  image_.setDevicePixelRatio(ratio);
  // A hover on a tile now removed would keep naming a gone item, so it is cleared.
  if (hover_ >= 0 && layout_->removed[static_cast<size_t>(hover_)]) SetHover(-1);
  update();
}

void TreemapView::ValuesChanged(std::vector<TDiskSizeInfo> disk_sizes) {
  disk_sizes_ = std::move(disk_sizes);
  bool zoom_moved = false;
  // A deleted zoom root climbs to its parent, step by step, until a live node or the top is
  // reached.
  for (std::optional<TTreeNodeData> node = NodeOf(zoom_root_); node && node->Record->Deleted;
       node = NodeOf(zoom_root_)) {
    zoom_root_ = QPersistentModelIndex(zoom_root_.parent());
    zoom_moved = true;
  }
  if (zoom_moved) {
    DropLayout();
    tree_->viewport()->update();
    ZoomChanged();
  }
  // The redraw always happens, since the disk sizes, and with them the free space, changed.
  Redraw();
}

std::vector<TreemapLabel> TreemapView::Labels() const {
  return layout_ != nullptr ? layout_->labels : std::vector<TreemapLabel>();
}

void TreemapView::DropLayout() {
  layout_.reset();
  hover_ = -1;
  focus_ = -1;
}

void TreemapView::SetCaption(const QString& caption) {
  // captionChanged fires only on a real change, although MakeJob sets the caption on every
  // drawing.
  if (caption == caption_) return;
  caption_ = caption;
  emit captionChanged(caption_);
}

// ---- Options

void TreemapView::SetShowAllocatedSize(bool on) {
  if (on == use_alloc_) return;
  use_alloc_ = on;
  // Tile sizes differ between allocated and plain sizes, so the old rectangles are dropped at
  // once.
  DropLayout();
  Redraw();
}

void TreemapView::SetShowFreeSpace(bool on) {
  if (on == show_free_space_) return;
  show_free_space_ = on;
  DropLayout();
  Redraw();
}

void TreemapView::SetShowLabels(bool on) {
  if (on == show_labels_) return;
  show_labels_ = on;
  // The layout is kept: hit tests go on using it until the new drawing replaces it.
  Redraw();
}

void TreemapView::SetGradientEnabled(bool on) {
  if (on == gradient_) return;
  gradient_ = on;
  Redraw();
}

void TreemapView::SetColors(const TreemapColorSettings& colors,
                            std::vector<std::u16string> ext_sizes_top12) {
  colors_ = colors;
  ext_sizes_top12_ = std::move(ext_sizes_top12);
  Redraw();
}

void TreemapView::SetSizeFormat(const SizeFormat& format) {
  size_format_ = format;
  Redraw();
}

void TreemapView::SetDriveEntryTexts(std::vector<std::u16string> texts) {
  if (texts == drive_entry_texts_) return;
  drive_entry_texts_ = std::move(texts);
  Redraw();
}

void TreemapView::SetLabelFont(const QFont& font) {
  label_font_ = font;
  label_font_set_ = true;
  Redraw();
}

int TreemapView::LabelFontPixelSize() const {
  // The widget's own font is used until SetLabelFont has been called.
  return QFontInfo(label_font_set_ ? label_font_ : font()).pixelSize();
}

// ---- Zoom

bool TreemapView::UnzoomButtonsVisible() const {
  if (!IsZoomed()) return false;
  // Zoomed with a single source onto its top-level node, there is nothing above to unzoom to, so
  // no buttons show.
  return !(sources_.size() == 1 && !zoom_root_.parent().isValid());
}

void TreemapView::Zoom() {
  const QModelIndex target = FirstSelectedFolderNode();
  // Nothing happens without a selected folder or when it is already the zoom root.
  if (!target.isValid() || target == QModelIndex(zoom_root_)) return;
  zoom_root_ = QPersistentModelIndex(target);
  DropLayout();
  tree_->expand(target);
  tree_->viewport()->update();
  ZoomChanged();
  Redraw();
}

void TreemapView::Unzoom() {
  if (!IsZoomed()) return;
  QModelIndex parent = zoom_root_.parent();
  const std::optional<TTreeNodeData> data = NodeOf(parent);
  // Unzooming never stops at a file-group entry; it goes on to the folder that holds it.
  if (data.has_value() && data->IsFileGroup) parent = parent.parent();
  zoom_root_ = QPersistentModelIndex(parent);
  DropLayout();
  tree_->viewport()->update();
  ZoomChanged();
  Redraw();
}

void TreemapView::ResetZoom() {
  // A saved path is forgotten even when not zoomed, so a pending RestoreZoomPath cannot zoom
  // again.
  zoom_path_saved_ = false;
  if (!IsZoomed()) return;
  zoom_root_ = QPersistentModelIndex();
  DropLayout();
  ZoomChanged();
  Redraw();
}

void TreemapView::ZoomChanged() {
  emit zoomChanged();
}

void TreemapView::RememberZoomPath() {
  // Only the first path is kept: a second call before RestoreZoomPath leaves it unchanged.
  if (zoom_path_saved_ || !zoom_root_.isValid()) return;
  const std::optional<TTreeNodeData> data = NodeOf(zoom_root_);
  zoom_path_ = model_->PathOf(zoom_root_);
  zoom_path_group_ = data.has_value() && data->IsFileGroup;
  zoom_path_saved_ = true;
}

void TreemapView::RestoreZoomPath() {
  if (!zoom_path_saved_) return;
  zoom_path_saved_ = false;
  // If the path is not found, the index is invalid and the view comes back unzoomed.
  zoom_root_ = QPersistentModelIndex(model_->FindNodeByPath(zoom_path_, zoom_path_group_));
  if (zoom_root_.isValid()) tree_->expand(zoom_root_);
  ZoomChanged();
}

// ---- Nodes and rectangles

std::optional<TTreeNodeData> TreemapView::NodeOf(const QModelIndex& index) const {
  if (!index.isValid()) return std::nullopt;
  return model_->NodeData(index);
}

TreemapView::Hit TreemapView::HitAt(const QPoint& pos) const {
  Hit hit;
  if (layout_ == nullptr) return hit;
  const qreal ratio = layout_->device_pixel_ratio;
  // A widget point becomes a device pixel by flooring: (10,7) at ratio 1.5 gives (15,10).
  const int px = static_cast<int>(std::floor(pos.x() * ratio));
  const int py = static_cast<int>(std::floor(pos.y() * ratio));
  // Free-space strips are tested first, with bounds inclusive on both ends.
  for (size_t i = 0; i < layout_->free_space.size(); ++i) {
    const TctRectangle& f = layout_->free_space[i];
    if (f.x2 <= f.x1) continue;  // a source without disk figures
    if (TruncPixel(f.x1) <= px && px <= TruncPixel(f.x2) && TruncPixel(f.y1) <= py &&
        py <= TruncPixel(f.y2)) {
      hit.free = static_cast<int>(i);
      return hit;
    }
  }
  hit.node = layout_->hit.Find(layout_->rects, px, py);
  // A hit on a removed tile passes to its nearest ancestor not removed, or to -1 above the top.
  while (hit.node >= 0 && !layout_->removed.empty() &&
         layout_->removed[static_cast<size_t>(hit.node)]) {
    hit.node = layout_->rects[static_cast<size_t>(hit.node)].parent;
  }
  return hit;
}

QModelIndex TreemapView::IndexOfRect(int32_t rect) {
  if (layout_ == nullptr || rect < 0) return {};
  if (layout_->changes != nullptr) {
    // A removed item stands for the nearest current folder above it.
    while (rect >= 0 &&
           layout_->changes->IsRemoved(layout_->rects[static_cast<size_t>(rect)].Record)) {
      rect = layout_->rects[static_cast<size_t>(rect)].parent;
    }
    if (rect < 0) return {};
    return IndexOfRecord(layout_->rects[static_cast<size_t>(rect)].Record);
  }
  const QModelIndex index = IndexOfRectInTree(rect);
  // The tree walk is tried first. A preview layout may have been drawn from records the tree no
  // longer shows.
  if (index.isValid() || layout_->preview == nullptr) return index;
  // Drawn from an older preview than the tree shows: the item is found by its path.
  const TreemapNodeRect& node = layout_->rects[static_cast<size_t>(rect)];
  // A file-group entry is found by its folder's path, with the group flag set.
  const TMFT_RECORD* record = node.IsFileGroup ? node.ParentRecord : node.Record;
  return model_->FindNodeByPath(QString::fromStdU16String(GetRecordPath(record)), node.IsFileGroup);
}

QModelIndex TreemapView::IndexOfRectInTree(int32_t rect) {
  // The way from the top rectangle down to this one.
  std::vector<const TreemapNodeRect*> chain;
  // The chain is built by parent links from this rectangle up to the top one, then reversed.
  for (int32_t i = rect; i >= 0; i = layout_->rects[static_cast<size_t>(i)].parent) {
    chain.push_back(&layout_->rects[static_cast<size_t>(i)]);
  }
  std::reverse(chain.begin(), chain.end());

  FolderTreeModel& tree = model_->Tree();
  TreeNodeId id = kNoTreeNode;
  // Zoomed, the top rectangle is the zoom root. Unzoomed, it is the top-level node with the same
  // record.
  if (layout_->zoomed) {
    id = model_->NodeId(zoom_root_);
  } else {
    for (size_t row = 0; row < tree.TopLevelCount(); ++row) {
      if (tree.Data(tree.TopLevel(row)).Record == chain.front()->Record) {
        id = tree.TopLevel(row);
        break;
      }
    }
  }
  if (id == kNoTreeNode) return {};
  // Each step down finds the child showing the next record (a file-group entry by its
  // folder); this builds the children on the way as expanding the rows would.
  for (size_t step = 1; step < chain.size(); ++step) {
    const TreemapNodeRect& want = *chain[step];
    const size_t count = tree.ChildCount(id);
    TreeNodeId found = kNoTreeNode;
    for (size_t row = 0; row < count && found == kNoTreeNode; ++row) {
      const TreeNodeId child = tree.Child(id, row);
      const TTreeNodeData& data = tree.Data(child);
      if (want.IsFileGroup ? data.IsFileGroup && data.ParentRecord == want.ParentRecord
                           : !data.IsFileGroup && data.Record == want.Record) {
        found = child;
      }
    }
    if (found == kNoTreeNode) return {};
    id = found;
  }
  return model_->IndexOf(id);
}

QModelIndex TreemapView::IndexOfRecord(const TMFT_RECORD* record) {
  FolderTreeModel& tree = model_->Tree();
  std::vector<const TMFT_RECORD*> way;  // the record and its folders up to a top-level node
  TreeNodeId id = kNoTreeNode;
  // The walk goes up the parent records until one is a top-level node's record. way holds the
  // record and each folder up to that node.
  for (const TMFT_RECORD* r = record; r != nullptr && id == kNoTreeNode; r = r->ParentMFTRec) {
    way.push_back(r);
    for (size_t row = 0; row < tree.TopLevelCount(); ++row) {
      if (tree.Data(tree.TopLevel(row)).Record == r) id = tree.TopLevel(row);
    }
  }
  if (id == kNoTreeNode) return {};
  const auto child_showing = [&](TreeNodeId parent, const auto& matches) {
    const size_t count = tree.ChildCount(parent);
    for (size_t row = 0; row < count; ++row) {
      const TreeNodeId child = tree.Child(parent, row);
      if (matches(tree.Data(child))) return child;
    }
    return kNoTreeNode;
  };
  // The walk then descends from the top-level node through the folders in way, back down to the
  // record.
  way.pop_back();  // the top-level node's record
  for (auto it = way.rbegin(); it != way.rend(); ++it) {
    const TMFT_RECORD* want = *it;
    const auto is_want = [want](const TTreeNodeData& d) {
      return !d.IsFileGroup && d.Record == want;
    };
    TreeNodeId found = child_showing(id, is_want);
    // A file not found as a direct child is looked for under the folder's file-group entry.
    if (found == kNoTreeNode && !want->IsDirectory()) {
      // A folder with many files of its own shows them under its file-group entry.
      const TreeNodeId group =
          child_showing(id, [](const TTreeNodeData& d) { return d.IsFileGroup; });
      if (group != kNoTreeNode) found = child_showing(group, is_want);
    }
    if (found == kNoTreeNode) return {};
    id = found;
  }
  return model_->IndexOf(id);
}

QModelIndex TreemapView::IndexAt(const QPoint& pos, int* free_index) {
  const Hit hit = HitAt(pos);
  if (free_index != nullptr) *free_index = hit.free;
  return IndexOfRect(hit.node);
}

QRect TreemapView::WidgetRect(int32_t rect) const {
  if (layout_ == nullptr || rect < 0) return {};
  const TTM_NODERECT& r = layout_->rects[static_cast<size_t>(rect)].rect;
  const int x1 = TruncPixel(r.x), y1 = TruncPixel(r.y);
  const int x2 = TruncPixel(r.x + r.w), y2 = TruncPixel(r.y + r.h);
  const qreal ratio = layout_->device_pixel_ratio;
  // Device pixels become logical coordinates, truncated by the int cast: 15 at ratio 1.5 gives 10.
  return QRect(QPoint(static_cast<int>(x1 / ratio), static_cast<int>(y1 / ratio)),
               QPoint(static_cast<int>(x2 / ratio), static_cast<int>(y2 / ratio)));
}

QRect TreemapView::NodeRect(const QModelIndex& index) const {
  const std::optional<TTreeNodeData> data = NodeOf(index);
  if (!data.has_value() || layout_ == nullptr) return {};
  return WidgetRect(layout_->IndexOf(*data));
}

QRect TreemapView::TileRect(const TMFT_RECORD* record) const {
  if (layout_ == nullptr || record == nullptr) return {};
  TTreeNodeData node;
  node.Record = const_cast<TMFT_RECORD*>(record);
  return WidgetRect(layout_->IndexOf(node));
}

QRect TreemapView::FreeSpaceRect(int source) const {
  if (layout_ == nullptr || source < 0 ||
      static_cast<size_t>(source) >= layout_->free_space.size()) {
    return {};
  }
  const TctRectangle& f = layout_->free_space[static_cast<size_t>(source)];
  const qreal ratio = layout_->device_pixel_ratio;
  return QRect(QPoint(static_cast<int>(TruncPixel(f.x1) / ratio),
                      static_cast<int>(TruncPixel(f.y1) / ratio)),
               QPoint(static_cast<int>(TruncPixel(f.x2) / ratio),
                      static_cast<int>(TruncPixel(f.y2) / ratio)));
}

std::vector<QRect> TreemapView::SelectionFrames() const {
  std::vector<QRect> frames;
  if (layout_ == nullptr) return frames;
  for (const QModelIndex& index : tree_->selectionModel()->selectedRows()) {
    const std::optional<TTreeNodeData> data = NodeOf(index);
    if (!data.has_value()) continue;
    const int32_t rect = layout_->IndexOf(*data);
    // Selected rows with no rectangle in this drawing get no frame.
    if (rect >= 0) frames.push_back(WidgetRect(rect));
  }
  return frames;
}

QModelIndex TreemapView::FirstSelectedFolderNode() const {
  QModelIndex first;
  std::vector<int> first_path;
  for (const QModelIndex& selected : tree_->selectionModel()->selectedRows()) {
    QModelIndex index = selected;
    const std::optional<TTreeNodeData> data = NodeOf(index);
    if (!data.has_value()) continue;
    // A file stands for the node holding it (its folder or its file-group entry).
    if (!data->IsFileGroup && !data->Record->IsDirectory() && index.parent().isValid()) {
      index = index.parent();
    }
    std::vector<int> path = RowPath(index);
    // The earliest selected row in tree order wins, whatever the order of selectedRows.
    if (!first.isValid() || path < first_path) {
      first = index;
      first_path = std::move(path);
    }
  }
  return first;
}

// ---- Selection in the tree

void TreemapView::CollapseAllBut(const QModelIndex& keep) {
  FolderTreeModel& tree = model_->Tree();
  if (tree.TopLevelCount() == 0) return;
  // The nodes on the way to `keep` stay expanded; everything else expanded below the first
  // top-level node is collapsed. Only built nodes can be expanded.
  std::vector<TreeNodeId> way;
  // way starts with keep's own id and goes up to its top-level node.
  for (QModelIndex i = keep; i.isValid(); i = i.parent()) way.push_back(model_->NodeId(i));
  std::vector<TreeNodeId> stack{tree.TopLevel(0)};
  while (!stack.empty()) {
    const TreeNodeId id = stack.back();
    stack.pop_back();
    // Leaves and nodes whose children were never built have nothing expanded below them.
    if (tree.IsLeaf(id) || !tree.ChildrenBuilt(id)) continue;
    const QModelIndex index = model_->IndexOf(id);
    const bool on_way = std::find(way.begin(), way.end(), id) != way.end();
    // An unexpanded node off the way shows nothing below it, so its subtree is not walked.
    if (!on_way && !tree_->isExpanded(index)) continue;  // nothing below is shown
    // Nodes off the way, and keep itself, are collapsed; keep's ancestors stay as they are.
    if (!on_way || id == way.front()) tree_->collapse(index);
    const size_t count = tree.ChildCount(id);
    for (size_t row = 0; row < count; ++row) {
      const TreeNodeId child = tree.Child(id, row);
      if (!tree.IsLeaf(child) && tree.ChildrenBuilt(child)) stack.push_back(child);
    }
  }
}

void TreemapView::SelectInTree(const QModelIndex& index, bool add) {
  if (!index.isValid()) return;
  QItemSelectionModel* selection = tree_->selectionModel();
  if (!add) selection->clearSelection();
  CollapseAllBut(index);
  std::vector<QModelIndex> ancestors;
  for (QModelIndex p = index.parent(); p.isValid(); p = p.parent()) ancestors.push_back(p);
  // Ancestors are expanded from the top down, so each row exists before the next one opens.
  for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) tree_->expand(*it);
  // Toggle: with add, clicking a selected tile deselects it. Without add, the selection was just
  // cleared, so this selects it.
  selection->select(index, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
  selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  tree_->scrollTo(index);
  update();
}

// ---- Painting

void TreemapView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // During a tree change the dimmed copy is shown instead of the last picture.
  const QImage& shown = dimmed_.isNull() ? image_ : dimmed_;
  if (shown.isNull()) {
    // Nothing drawn yet: say where the picture will come from instead of an empty pane.
    painter.fillRect(rect(), palette().window());
    painter.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap,
                     Tr("The treemap of the scanned files appears here."));
  } else {
    painter.drawImage(QPoint(0, 0), shown);
    // Beyond the image (the widget grew and the new drawing is not there yet).
    const QSizeF drawn = shown.deviceIndependentSize();
    if (drawn.width() < width()) {
      painter.fillRect(QRectF(drawn.width(), 0, width() - drawn.width(), height()), Qt::black);
    }
    if (drawn.height() < height()) {
      painter.fillRect(QRectF(0, drawn.height(), width(), height() - drawn.height()), Qt::black);
    }
  }
  if (layout_ != nullptr && layout_->device_pixel_ratio != devicePixelRatioF()) {
    // Moved to a screen of another pixel ratio: draw again at its device pixels.
    resize_timer_.start();
  }

  if (layout_ != nullptr) {
    painter.save();
    painter.setBrush(Qt::NoBrush);
    const qreal ratio = layout_->device_pixel_ratio;
    const auto device_rect = [&](int32_t i) {
      const TTM_NODERECT& r = layout_->rects[static_cast<size_t>(i)].rect;
      const int x1 = TruncPixel(r.x), y1 = TruncPixel(r.y);
      // A rectangle in device pixels becomes logical coordinates as floats, so frames sit on the
      // tile edges at fractional ratios.
      return QRectF(x1 / ratio, y1 / ratio, (TruncPixel(r.x + r.w) - x1) / ratio,
                    (TruncPixel(r.y + r.h) - y1) / ratio);
    };
    painter.setPen(QPen(kSelectionFrame, 2));
    for (const QModelIndex& index : tree_->selectionModel()->selectedRows()) {
      const std::optional<TTreeNodeData> data = NodeOf(index);
      const int32_t i = data.has_value() ? layout_->IndexOf(*data) : -1;
      if (i >= 0) painter.drawRect(device_rect(i));
    }
    if (hover_ >= 0) {
      painter.setPen(QPen(kHoverFrame, 1));
      painter.drawRect(device_rect(hover_));
    }
    if (focus_ >= 0 && hasFocus()) {
      painter.setPen(QPen(kSelectionFrame, 1, Qt::DotLine));
      // The focus frame is inset 2 pixels, inside any selection frame.
      painter.drawRect(device_rect(focus_).adjusted(2, 2, -2, -2));
    }
    painter.restore();
  }

  if (layout_ != nullptr && layout_->changes != nullptr) {
    // The Changes map of unchanged trees has nothing to show, so this text stands in the middle.
    if (layout_->nothing_changed) {
      painter.setPen(QColor(255, 255, 255));
      painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap,
                       Tr("Nothing changed since the earlier scan."));
    }
    PaintLegend(painter);
  }

  const QString notice = DrawingNotice();
  if (!notice.isEmpty()) {
    // Over the old picture (dimmed after a rescan): the new one is on its way.
    QRect box = painter.fontMetrics().boundingRect(notice).adjusted(-12, -6, 12, 6);
    box.moveCenter(rect().center());
    painter.fillRect(box, QColor(0, 0, 0, 180));
    painter.setPen(QColor(255, 255, 255));
    painter.drawText(box, Qt::AlignCenter, notice);
  }
}

void TreemapView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Each resize restarts the settle timer instead of drawing at once.
  resize_timer_.start();
}

void TreemapView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A redraw that was requested while hidden is made now, once.
  if (draw_when_shown_) {
    draw_when_shown_ = false;
    Redraw();
  }
}

QRect TreemapView::LegendRect() const {
  if (layout_ == nullptr || layout_->changes == nullptr) return {};
  return LegendBox(fontMetrics());
}

QRect TreemapView::LegendBox(const QFontMetrics& metrics) const {
  // For example, a font height of 16 gives swatches of 14. Text widths of 30, 50, 40 and 45 make 6
  // + 47 + 67 + 57 + 62 + 3 * 12 + 6 = 281 wide and 16 + 6 = 22 high.
  const int swatch = metrics.height() - 2;
  int width = kLegendMargin;
  for (ChangeKind kind : kLegendKinds) {
    width += swatch + kLegendMargin / 2 + metrics.horizontalAdvance(ChangeKindText(kind));
  }
  width += kLegendGap * (static_cast<int>(std::size(kLegendKinds)) - 1) + kLegendMargin;
  const int height = metrics.height() + kLegendMargin;
  // Over the lower left corner, clear of the map's 4-pixel border.
  return QRect(kLegendMargin, this->height() - kLegendMargin - height, width, height);
}

void TreemapView::PaintLegend(QPainter& painter) {
  painter.save();
  const QFontMetrics metrics = painter.fontMetrics();
  const QRect box = LegendBox(metrics);
  // The window's own colours, so that it reads in the light and the dark palette alike.
  QColor background = palette().color(QPalette::Window);
  background.setAlpha(235);
  painter.setPen(palette().color(QPalette::Mid));
  painter.setBrush(background);
  painter.drawRect(box.adjusted(0, 0, -1, -1));
  const int swatch = metrics.height() - 2;
  int x = box.left() + kLegendMargin;
  for (ChangeKind kind : kLegendKinds) {
    // Each swatch is centred vertically in the box.
    const QRect square(x, box.center().y() - swatch / 2, swatch, swatch);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setBrush(ChangeTileColour(kind));
    painter.drawRect(square.adjusted(0, 0, -1, -1));
    // The text starts half a margin right of the swatch, whose right() + 1 is x + swatch.
    x = square.right() + 1 + kLegendMargin / 2;
    const QString text = ChangeKindText(kind);
    const int width = metrics.horizontalAdvance(text);
    painter.drawText(QRect(x, box.top(), width, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     text);
    x += width + kLegendGap;
  }
  painter.restore();
}

// ---- Mouse

void TreemapView::SetHover(int32_t rect) {
  if (rect == hover_) return;
  hover_ = rect;
  update();
}

void TreemapView::mouseMoveEvent(QMouseEvent* event) {
  const Hit hit = HitAt(event->position().toPoint());
  QString status;
  QString hint;
  // The Changes map gets its own status and hint texts, built from the record's change.
  if (hit.node >= 0 && layout_->changes != nullptr) {
    SetHover(hit.node);
    const TMFT_RECORD& record = *layout_->rects[static_cast<size_t>(hit.node)].Record;
    const RecordChange change = layout_->changes->ChangeOf(&record);
    status = TreemapChangeStatusText(record, change);
    // The hint is built only when the item under the mouse changed, since building it formats
    // sizes and paths.
    if (status != last_hint_) hint = TreemapChangeHintText(record, change, size_format_);
  } else if (hit.node >= 0) {
    SetHover(hit.node);
    const TMFT_RECORD& record = *layout_->rects[static_cast<size_t>(hit.node)].Record;
    status = ToQString(GetRecordPath(&record));
    if (status != last_hint_) {
      hint = TreemapHintText(record, size_format_, ToQString(ScanMarkNote(sources_, record)));
    }
  } else if (hit.free >= 0) {
    SetHover(-1);
    status = TreemapFreeSpaceText(layout_->sources[static_cast<size_t>(hit.free)], size_format_);
    // A free-space strip uses the same text for the status and the hint.
    hint = status;
  } else {
    SetHover(-1);
    // Off any tile, a pending hint is stopped and its text cleared.
    hint_timer_.stop();
    hint_text_.clear();
  }
  // The hint is built again, and shown after the delay, only when the item changed.
  if (!status.isEmpty() && status != last_hint_) {
    last_hint_ = status;
    hint_text_ = hint;
    QToolTip::hideText();
    hint_timer_.start();
  }
  if (status != hover_text_) {
    hover_text_ = status;
    // hoverTextChanged fires only when the status text actually differs.
    emit hoverTextChanged(hover_text_);
  }
}

void TreemapView::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  SetHover(-1);
  hint_timer_.stop();
  if (!hover_text_.isEmpty()) {
    hover_text_.clear();
    emit hoverTextChanged(hover_text_);
  }
}

void TreemapView::ShowHint() {
  // The hint appears only if the mouse is still over the view when the delay ends.
  if (hint_text_.isEmpty() || !underMouse()) return;
  QToolTip::showText(QCursor::pos(), hint_text_, this, QRect(), kHintShowMs);
}

void TreemapView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  const Hit hit = HitAt(event->position().toPoint());
  // Presses on free space or outside any tile leave the selection alone.
  if (hit.node < 0) return;
  // Ctrl or Shift adds to the selection, as a toggle.
  const bool add = (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) != 0;
  SelectInTree(IndexOfRect(hit.node), add);
  SetFocusTile(hit.node);
}

void TreemapView::mouseDoubleClickEvent(QMouseEvent* event) {
  // The press before it has already selected the item under the mouse.
  if (event->button() != Qt::LeftButton) return;
  if (HitAt(event->position().toPoint()).node < 0) return;
  // A double-click on the zoom root zooms out instead of in.
  if (IsZoomed() && FirstSelectedFolderNode() == QModelIndex(zoom_root_)) {
    Unzoom();
    return;
  }
  Zoom();
  if (!IsZoomed()) return;
  QItemSelectionModel* selection = tree_->selectionModel();
  selection->clearSelection();
  // After zooming, the zoom root becomes the one selected row.
  selection->select(zoom_root_, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  selection->setCurrentIndex(zoom_root_, QItemSelectionModel::NoUpdate);
  tree_->expand(zoom_root_);
}

void TreemapView::contextMenuEvent(QContextMenuEvent* event) {
  const Hit hit = HitAt(event->pos());
  const QModelIndex index = IndexOfRect(hit.node);
  // Outside any item, the options menu opens instead of the item menu.
  if (!index.isValid()) {
    emit optionsMenuRequested(event->globalPos());
    event->accept();
    return;
  }
  QItemSelectionModel* selection = tree_->selectionModel();
  // A right-click inside the selection keeps it, so the menu acts on all selected rows. Elsewhere
  // it selects only this item.
  if (!selection->isRowSelected(index.row(), index.parent())) selection->clearSelection();
  if (!selection->hasSelection()) {
    selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  }
  emit contextMenuRequested(event->globalPos());
  event->accept();
}

// ---- Keyboard

void TreemapView::SetFocusTile(int32_t rect) {
  focus_ = rect;
  // focus_ is set even without a layout or with -1, but the name is only updated for a real tile.
  if (layout_ == nullptr || rect < 0) return;
  const TMFT_RECORD& record = *layout_->rects[static_cast<size_t>(rect)].Record;
  setAccessibleName(
      layout_->changes != nullptr
          ? TreemapChangeAccessibleText(record, layout_->changes->ChangeOf(&record), size_format_)
          : TreemapAccessibleText(record, layout_->use_alloc, size_format_,
                                  ToQString(ScanMarkNote(sources_, record))));
  // Accessibility tools are told the name changed, so they read the newly focused tile.
  QAccessibleEvent name_changed(this, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&name_changed);
  update();
}

void TreemapView::MoveFocus(int dx, int dy) {
  if (layout_ == nullptr || layout_->rects.empty()) return;
  int32_t from = focus_;
  // The first arrow key only places the focus. It does not move yet.
  if (from < 0) {
    // Start at the first selected tile, else at the tile in the middle of the map.
    for (const QModelIndex& index : tree_->selectionModel()->selectedRows()) {
      const std::optional<TTreeNodeData> data = NodeOf(index);
      if (data.has_value() && (from = layout_->IndexOf(*data)) >= 0) break;
    }
    if (from < 0) {
      const QImage& shown = image_;
      // The middle of the image in device pixels, which is where the rectangles are.
      from = layout_->hit.Find(layout_->rects, shown.width() / 2, shown.height() / 2);
    }
    if (from < 0) return;
    SelectInTree(IndexOfRect(from), false);
    SetFocusTile(from);
    return;
  }
  // The first tile beyond the edge, level with the middle of this one: frames, margins and
  // label strips of folders (this tile's own or the next one's) are stepped over.
  const TTM_NODERECT& r = layout_->rects[static_cast<size_t>(from)].rect;
  const int x1 = TruncPixel(r.x), y1 = TruncPixel(r.y);
  const int x2 = TruncPixel(r.x + r.w), y2 = TruncPixel(r.y + r.h);
  // The probe starts one pixel past the edge in the direction of travel, level with the middle.
  // For example, with dx = 1 on a tile spanning x 10 to 50, it starts at px 51.
  int px = dx < 0 ? x1 - 1 : dx > 0 ? x2 + 1 : (x1 + x2) / 2;
  int py = dy < 0 ? y1 - 1 : dy > 0 ? y2 + 1 : (y1 + y2) / 2;
  for (;; px += dx, py += dy) {
    const int32_t to = layout_->hit.Find(layout_->rects, px, py);
    if (to < 0) return;  // the edge of the map
    // Steps of one device pixel pass over this tile and over any tile with children, to a leaf
    // tile.
    if (to == from || layout_->hit.ChildCount(static_cast<uint32_t>(to)) > 0) continue;
    SelectInTree(IndexOfRect(to), false);
    SetFocusTile(to);
    return;
  }
}

bool TreemapView::event(QEvent* event) {
  // The keypad's keys come to keyPressEvent rather than to the window's shortcuts, which on
  // some window systems do not recognise keys with the keypad modifier.
  if (event->type() == QEvent::ShortcutOverride &&
      FolderTreeView::IsKeypadCommand(static_cast<QKeyEvent*>(event))) {
    event->accept();
    return true;
  }
  return QWidget::event(event);
}

void TreemapView::keyPressEvent(QKeyEvent* event) {
  if (FolderTreeView::IsKeypadCommand(event)) {
    // Keypad commands with Ctrl are accepted but send no command.
    if (!(event->modifiers() & Qt::ControlModifier)) emit keypadCommand(event->key());
    event->accept();
    return;
  }
  switch (event->key()) {
    case Qt::Key_Left:
      MoveFocus(-1, 0);
      break;
    case Qt::Key_Right:
      MoveFocus(1, 0);
      break;
    case Qt::Key_Up:
      MoveFocus(0, -1);
      break;
    case Qt::Key_Down:
      MoveFocus(0, 1);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Into the tile with the keyboard focus, else into the selection.
      if (focus_ >= 0) SelectInTree(IndexOfRect(focus_), false);
      Zoom();
      break;
    case Qt::Key_Backspace:
      Unzoom();
      break;
    default:
      // Keys not listed go to QWidget and are left unaccepted here.
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

}  // namespace quarvel
