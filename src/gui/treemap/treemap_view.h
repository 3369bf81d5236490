// The treemap widget of the tree page.
//
// Drawing: the core's treemap pass (the same as the PNG export, with a 4-pixel border and
// the cushions' fast mode) runs on a worker thread into a QImage at device pixels; painting
// only blits that image and draws the selection, hover and focus frames over it. A resize
// draws anew once the size has settled; a request while a drawing runs cancels it and one
// more drawing follows (TreemapRenderer). The layout rectangles of the last drawing live in
// a TreemapLayout beside the records, never in them.
//
// Tree changes: call BeginTreeChange before the records or the folder tree change (a scan, a
// filter, the refresh after deletions) and EndTreeChange when they are usable again. In
// between nothing is drawn or hit, and the last image is shown dimmed.
//
// Changes: with a comparison set (SetComparison), the map can show what changed since the
// earlier scan instead (SetShowChanges; changes_treemap.h): tiles sized by how much changed,
// coloured by the kind of change, with a legend over the map's lower left corner. A tile of
// an item gone since then is hit as that earlier item (its path and "Removed" in the texts);
// a click on it selects the nearest current folder above it.
// Previews of a running scan (ShowPreview) are drawn like a result, on a worker that holds the
// preview, but at most every kPreviewRedrawMs and never while a drawing runs, as drawing takes
// processor time from the scan: the tree that shows a new preview at every refresh does not
// interrupt the drawing of an older one. Until the drawing of the preview the tree shows is
// done, the picture and its hit tests are those of an older preview; a click finds its item
// in the tree by its path.
//
// Selection: one selection, the folder tree view's selection model. A click selects the
// node in the tree (materialising tree nodes down to it), expands and scrolls the tree; a
// selection change in the tree only repaints the frames here, so nothing is sent back.
#pragma once

#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QPersistentModelIndex>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "core/model/disk_size_info.h"
#include "core/treemap/treemap_settings.h"
#include "core/views/format.h"

class QFontMetrics;
class QPainter;

namespace quarvel {

class ScanSession;
struct EarlierScan;
struct ScanPreview;

class FolderTreeItemModel;
class FolderTreeView;
class TNTFS_FILES;
class TreemapRenderer;
struct TreemapJob;
struct TreemapLabel;
struct TreemapLayout;
struct TTreeNodeData;
struct TMFT_RECORD;

class TreemapView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kResizeSettleMs = 150;  // a resize draws once the size rests this long
  static constexpr int kHintDelayMs = 100;
  static constexpr int kHintShowMs = 30000;
  // A drawing that takes longer than this (waiting for its turn included) says so over the
  // map; of sources with more entries than kProgressRecords it also shows how far it got,
  // after kProgressDelayMs.
  static constexpr int kDrawingNoticeMs = 500;
  static constexpr uint64_t kProgressRecords = 1000000;
  static constexpr int kProgressDelayMs = 1500;
  static constexpr int kPreviewRedrawMs = 2000;

  // `tree` must already have its FolderTreeItemModel: the map selects through the view's
  // selection model and expands and scrolls the view.
  explicit TreemapView(FolderTreeView* tree, QWidget* parent = nullptr);
  ~TreemapView() override;

  // ---- What is drawn
  // The scan result: the sources in display order (m) and their disk figures (ds, may be
  // shorter). Draws anew unless a tree change is under way.
  void SetSources(std::vector<TNTFS_FILES*> sources, std::vector<TDiskSizeInfo> disk_sizes);
  // A preview of the running scan (its sources, in display order, and the disk figures), after
  // the folder tree loaded it. Ends with BeginTreeChange, SetSources or Clear.
  void ShowPreview(std::vector<TNTFS_FILES*> sources, std::vector<TDiskSizeInfo> disk_sizes,
                   std::shared_ptr<const ScanPreview> preview);
  bool ShowsPreview() const { return preview_ != nullptr; }
  // The session whose Read jobs the drawings are (the window's); without one the view makes
  // its own.
  void SetSession(std::shared_ptr<ScanSession> session);
  void BeginTreeChange();
  // The zoom root is found again by its path (unzoomed when it is gone); draws anew.
  void EndTreeChange();
  bool TreeChanging() const { return tree_changing_; }
  // Forgets the sources, the image and the zoom.
  void Clear();
  // Draws anew even at an unchanged size (after an option, zoom or colour change).
  void Redraw();
  // Items found removed since the drawing (records marked Deleted): their rectangles get a
  // red frame on the current image and are no longer hit, until the next drawing lays the
  // map out without them.
  void FrameDeleted(const std::vector<const TMFT_RECORD*>& records);
  // The records' totals changed (removals taken out of their folders) and the disk figures
  // were read anew: a zoom root that was removed gives way to its nearest ancestor still
  // there, and the map is drawn anew without the removed items.
  void ValuesChanged(std::vector<TDiskSizeInfo> disk_sizes);

  // ---- Changes
  // The comparison with an earlier scan the window shows, or nullptr for none (which also
  // returns to the normal map). The view keeps it until it is replaced, and each drawing keeps
  // it while it draws; the window clears it before the current records are freed.
  void SetComparison(std::shared_ptr<const EarlierScan> earlier);
  bool HasComparison() const { return earlier_ != nullptr; }
  // Shows the Changes map (while there is a comparison) or the normal one.
  void SetShowChanges(bool on);
  bool ShowingChanges() const { return show_changes_ && earlier_ != nullptr; }
  // The legend of the Changes map in widget pixels; empty when it is not shown.
  QRect LegendRect() const;

  // ---- Options (each draws anew when it changes something)
  void SetShowAllocatedSize(bool on);
  void SetShowFreeSpace(bool on);
  void SetShowLabels(bool on);
  void SetGradientEnabled(bool on);
  // Palette, extension groups, colouring mode and the twelve largest extensions (for
  // colouring by size; ExtSizesTop12 of the file types statistics).
  void SetColors(const TreemapColorSettings& colors, std::vector<std::u16string> ext_sizes_top12);
  void SetSizeFormat(const SizeFormat& format);
  // The source list's texts when its selected entry is a drive-type one, else empty: a
  // folder label "[name]..." shows the whole entry.
  void SetDriveEntryTexts(std::vector<std::u16string> texts);
  // Labels are drawn at 0.8 times this font's pixel size; the widget's font by default.
  void SetLabelFont(const QFont& font);
  QString LabelFontFamily() const { return label_font_.family(); }
  // Label font size in logical pixels.
  int LabelFontPixelSize() const;

  // ---- Zoom
  bool IsZoomed() const { return zoom_root_.isValid(); }
  QModelIndex ZoomRoot() const { return zoom_root_; }
  // The unzoom and reset buttons of the label bar: shown while zoomed, except with one
  // source zoomed at its top node (Unzoom still works there).
  bool UnzoomButtonsVisible() const;
  // Zooms into the first selected node, taken in folder mode (a selected file stands for
  // the node holding it).
  void Zoom();
  // One level out; above a top-level node the zoom ends.
  void Unzoom();
  void ResetZoom();
  // The label bar's text: the sources' paths, or the zoom root's.
  QString Caption() const { return caption_; }

  // ---- State, for the window and tests
  // The model index of the deepest node at a point of the widget (materialising tree
  // nodes down to it); invalid over no node. *free_index (when given) is the free-space
  // strip's source index there, else -1.
  QModelIndex IndexAt(const QPoint& pos, int* free_index = nullptr);
  // A node's layout rectangle in widget pixels (truncated as hit tests use it); empty when
  // it was not laid out.
  QRect NodeRect(const QModelIndex& index) const;
  // A record's tile in widget pixels (on the Changes map also an earlier item's); empty when
  // it was not laid out.
  QRect TileRect(const TMFT_RECORD* record) const;
  QRect FreeSpaceRect(int source) const;
  // The rectangles framed as selected, in widget pixels.
  std::vector<QRect> SelectionFrames() const;
  const QImage& Image() const { return image_; }
  // The labels of the last drawing as they were drawn (before fitting them to their room):
  // folder and file names with the sizes the map shows; empty without a layout.
  std::vector<TreemapLabel> Labels() const;
  bool HasLayout() const { return layout_ != nullptr; }
  bool Drawing() const;
  // The drawing notice as it is painted now; empty while none is shown.
  QString DrawingNotice() const;
  TreemapRenderer* Renderer() const { return renderer_; }
  QString HoverText() const { return hover_text_; }
  QString HintText() const { return hint_text_; }
  bool HintPending() const { return hint_timer_.isActive(); }

 signals:
  void captionChanged(const QString& caption);
  // Zoomed or unzoomed: update the unzoom buttons and actions (UnzoomButtonsVisible).
  void zoomChanged();
  // Path of the item under the mouse for the status bar; empty over no item.
  void hoverTextChanged(const QString& text);
  // Right click on a node, after the selection was adjusted: show the folder tree's
  // context menu at this global position.
  void contextMenuRequested(const QPoint& global_pos);
  // Right click outside every node: show the treemap options menu.
  void optionsMenuRequested(const QPoint& global_pos);
  void drawingFinished();
  // A comparison was set (true) or cleared (false): the Changes map can be chosen or not.
  void comparisonChanged(bool available);
  // The keypad's + - / * pressed on the map (FolderTreeView::IsKeypadCommand): the window's
  // zoom, unzoom, select parent and reselect child. With Ctrl held they are swallowed.
  void keypadCommand(int key);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct Hit {
    int32_t node = -1;  // rectangle index
    int free = -1;      // free-space strip
  };

  std::shared_ptr<TreemapJob> MakeJob();
  void OnDrawingFinished(const std::shared_ptr<TreemapJob>& job);
  void RequestDrawing(bool force);
  void RequestPreviewDrawing();
  void EndPreview();
  void DropLayout();
  void SetCaption(const QString& caption);
  void RememberZoomPath();
  void RestoreZoomPath();
  void ZoomChanged();

  Hit HitAt(const QPoint& pos) const;
  QModelIndex IndexOfRect(int32_t rect);
  // The tree node of a current record, building the tree's nodes down to it (through its
  // folder's file-group entry where the tree has one); invalid when the tree has none.
  QModelIndex IndexOfRecord(const TMFT_RECORD* record);
  // The legend's box in widget pixels.
  QRect LegendBox(const QFontMetrics& metrics) const;
  void PaintLegend(QPainter& painter);
  // The node of the rectangle through the records the layout points to.
  QModelIndex IndexOfRectInTree(int32_t rect);
  QRect WidgetRect(int32_t rect) const;
  std::optional<TTreeNodeData> NodeOf(const QModelIndex& index) const;
  QModelIndex FirstSelectedFolderNode() const;
  // Selects a node in the tree as a click does: the selection cleared unless `add`, the
  // first source's subtree collapsed except the way to the node, its selection toggled,
  // and the row scrolled into view.
  void SelectInTree(const QModelIndex& index, bool add);
  void CollapseAllBut(const QModelIndex& keep);
  void SetHover(int32_t rect);
  void SetFocusTile(int32_t rect);
  void MoveFocus(int dx, int dy);
  void ShowHint();

  FolderTreeView* tree_;
  FolderTreeItemModel* model_;
  TreemapRenderer* renderer_;

  std::vector<TNTFS_FILES*> sources_;
  std::vector<TDiskSizeInfo> disk_sizes_;
  bool tree_changing_ = false;
  // The preview the sources belong to, while one is shown.
  std::shared_ptr<const ScanPreview> preview_;
  QElapsedTimer preview_clock_;  // since the last preview drawing started
  QTimer preview_timer_;         // the next preview drawing, when it had to wait
  bool preview_again_ = false;   // a preview drawing was asked for while one ran

  // Options.
  bool use_alloc_ = true;
  bool show_free_space_ = false;
  bool show_labels_ = true;
  bool gradient_ = true;
  TreemapColorSettings colors_;
  std::vector<std::u16string> ext_sizes_top12_;
  SizeFormat size_format_;
  std::vector<std::u16string> drive_entry_texts_;
  QFont label_font_;
  bool label_font_set_ = false;
  std::shared_ptr<const EarlierScan> earlier_;
  bool show_changes_ = false;

  // The last drawing.
  QImage image_;
  QImage dimmed_;
  std::shared_ptr<TreemapLayout> layout_;
  QSize drawn_size_;
  qreal drawn_ratio_ = 0;
  bool draw_when_shown_ = false;
  QString caption_;

  // Zoom.
  QPersistentModelIndex zoom_root_;
  bool zoom_path_saved_ = false;
  QString zoom_path_;
  bool zoom_path_group_ = false;

  // Interaction.
  int32_t hover_ = -1;
  int32_t focus_ = -1;
  QString hover_text_;
  QString last_hint_;  // status text the hint was last built for
  QString hint_text_;
  QTimer hint_timer_;
  QTimer resize_timer_;
  QTimer progress_timer_;
  QElapsedTimer drawing_clock_;
};

}  // namespace quarvel
