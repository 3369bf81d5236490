// The folder tree view: a result list over FolderTreeItemModel with uniform row heights,
// extended row selection, movable columns in their initial positions, header clicks that
// sort as the core's HeaderClickSort says, the tree font changed by Ctrl+wheel, the path of
// the row under the mouse, the selection summary, select parent / reselect child, and the
// expansion and selection kept over a rescan as paths.
#pragma once

#include <QPersistentModelIndex>
#include <QString>
#include <cstdint>
#include <vector>

#include "core/views/folder_tree_model.h"
#include "core/views/format.h"
#include "gui/system/result_tree_view.h"

namespace quarvel {

class FolderTreeItemModel;
class FolderTreeDelegate;

// A node named by path, as kept over a rescan (a file-group entry by its folder's path).
struct TreePathEntry {
  QString path;
  bool is_file_group = false;
  bool operator==(const TreePathEntry&) const = default;
};

// Totals of the selected rows, each counted once (a row below another selected row is
// inside that one's totals), deleted records left out.
struct TreeSelectionSummary {
  int64_t rows = 0;   // selected rows counted
  int64_t files = 0;  // files below selected folders plus selected files
  uint64_t size = 0;
  uint64_t allocated = 0;
};

class FolderTreeView : public ResultTreeView {
  Q_OBJECT

 public:
  explicit FolderTreeView(QWidget* parent = nullptr);

  // The keypad's + - / *, which the window handles as zoom, unzoom, select parent and
  // reselect child wherever the tree or the treemap has the focus.
  static bool IsKeypadCommand(const QKeyEvent* key);

  // Takes a FolderTreeItemModel (any other model is refused).
  void setModel(QAbstractItemModel* model) override;
  FolderTreeItemModel* TreeModel() const { return model_; }
  FolderTreeDelegate* Delegate() const { return delegate_; }

  // The widths of a first start, measured in the tree font: header captions, whole dates in
  // the locale's format, the widest sizes and counts.
  void FitDefaultColumnWidths();
  // The change columns show while the model has a comparison and hide without one.
  void ShowChangeColumns();

  TreeSelectionSummary SelectionSummary() const;
  // The status text of the summary; empty when nothing is selected.
  QString SelectionSummaryText(const SizeFormat& format) const;

  // Selects the parent of the current row (its folder for a file below a file-group entry)
  // and remembers the row for ReselectChild.
  void SelectParent();
  void ReselectChild();
  bool CanReselectChild() const { return remembered_child_.isValid(); }

  // Collapses everything; expands the top-level rows again when one source is loaded.
  void ResetExpansion(bool one_source);

  std::vector<TreePathEntry> ExpandedPaths() const;
  std::vector<TreePathEntry> SelectedPaths() const;
  // The selected nodes in tree order, without deleted records; with skip_nested, without
  // the nodes below another selected node.
  std::vector<TreeNodeId> SelectedNodes(bool skip_nested) const;
  void RestoreExpandedPaths(const std::vector<TreePathEntry>& entries);
  void RestoreSelectedPaths(const std::vector<TreePathEntry>& entries);

 signals:
  // The full path of the row under the mouse; empty when there is none.
  void hoverPathChanged(const QString& path);
  // Selection or current row changed: the summary is to be shown anew.
  void selectionSummaryChanged();
  void reselectChildEnabledChanged(bool enabled);
  // The keypad's + - / * (Qt::Key_Plus ...): the window's zoom, unzoom, select parent and
  // reselect child. With Ctrl held they are swallowed.
  void keypadCommand(int key);

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  void OnHeaderClicked(int column);
  void ShowSort();
  void SetHovered(const QModelIndex& index);
  void ForgetChild();
  void SelectOnly(const QModelIndex& index);
  TreePathEntry EntryOf(const QModelIndex& index) const;
  QModelIndex IndexOfEntry(const TreePathEntry& entry) const;

  FolderTreeItemModel* model_ = nullptr;
  FolderTreeDelegate* delegate_ = nullptr;
  uint32_t hover_id_;  // TreeNodeId under the mouse
  QPersistentModelIndex remembered_child_;
  bool child_remembered_ = false;
  bool changing_selection_ = false;  // SelectParent / ReselectChild at work
};

}  // namespace quarvel
