/*
 * Shows a FolderTreeItemModel as a tree view. setModel puts the columns in their initial order,
 * sizes them and hooks up the model's repaint, sort and reset signals. Header clicks become a core
 * TreeSort, and ShowSort copies the model's current sort into the header indicator and the
 * delegate. The hovered node, the selection summary and the select-parent and reselect-child pair
 * are tracked by node id or persistent index. The remembered child is shared by SelectParent,
 * ReselectChild, currentChanged and the reset handler. Expansion and selection survive a rescan as
 * path entries, which FindNodeByPath resolves again.
 */
#include "gui/tree/folder_tree_view.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <functional>
#include <unordered_set>

#include "core/i18n/translate.h"
#include "core/views/folder_tree_model.h"
#include "gui/system/date_time_text.h"
#include "gui/tree/folder_tree_delegate.h"
#include "gui/tree/folder_tree_item_model.h"

namespace quarvel {

namespace {

// Columns in their initial display order: Folder, % of Parent, Size, Allocated, the three
// changes (hidden without a comparison), Items, Files, Folders, Modified, Attributes.
constexpr int kInitialColumnOrder[kTreeColumnCount] = {
    kColFolder,      kColPercent, kColSize,  kColAllocated, kColSizeChange, kColAllocatedChange,
    kColFilesChange, kColItems,   kColFiles, kColFolders,   kColModified,   kColAttributes,
};

// Widths at 96 dpi that the first start gives at least: the name gets the room, the bar of
// "% of Parent" a readable length.
constexpr int kNameColumnWidth = 240;
constexpr int kPercentColumnWidth = 90;

// Passes the byte length explicitly, so the whole std::string is converted no matter where a zero
// byte falls.
QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// hover_id_ starts as "no node", so a first SetHovered with an invalid index emits nothing.
FolderTreeView::FolderTreeView(QWidget* parent) : ResultTreeView(parent), hover_id_(kNoTreeNode) {
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setAllColumnsShowFocus(true);
  setMouseTracking(true);
  setSortingEnabled(false);  // header clicks sort through the core's rule instead
  delegate_ = new FolderTreeDelegate(this);
  setItemDelegate(delegate_);

  QHeaderView* head = header();
  head->setSectionsMovable(true);
  head->setFirstSectionMovable(true);
  head->setSectionsClickable(true);
  head->setSortIndicatorShown(true);
  head->setStretchLastSection(false);
  connect(head, &QHeaderView::sectionClicked, this, &FolderTreeView::OnHeaderClicked);
}

void FolderTreeView::setModel(QAbstractItemModel* model) {
  auto* tree_model = qobject_cast<FolderTreeItemModel*>(model);
  // A model of another type is refused without touching the current model or its connections;
  // nullptr is accepted and detaches the view.
  if (model != nullptr && tree_model == nullptr) return;
  // Drops the old model's connections before replacing it, so its repaint, sort or reset signals
  // no longer reach this view.
  if (model_ != nullptr) disconnect(model_, nullptr, this, nullptr);
  model_ = tree_model;
  QTreeView::setModel(model);
  if (model_ == nullptr) return;

  QHeaderView* head = header();
  // Each step moves one logical column into its visual slot. Slots below `visual` are already
  // placed and stay put, because the moved section always comes from slot `visual` or later.
  // Example: if Size sits at slot 5 when visual is 2, it moves to 2 and slots 2 to 4 shift right.
  for (int visual = 0; visual < kTreeColumnCount; ++visual) {
    head->moveSection(head->visualIndex(kInitialColumnOrder[visual]), visual);
  }
  FitDefaultColumnWidths();
  ShowChangeColumns();
  connect(model_, &FolderTreeItemModel::repaintRequested, viewport(),
          qOverload<>(&QWidget::update));
  connect(model_, &FolderTreeItemModel::sortApplied, this, &FolderTreeView::ShowSort);
  // After a reset the remembered child and the hovered node name rows that no longer exist, so
  // both are dropped. Each signal is emitted only if something was actually set.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] {
    ForgetChild();
    SetHovered({});
  });
  ShowSort();
}

// ---- Sorting

void FolderTreeView::OnHeaderClicked(int column) {
  if (model_ == nullptr) return;
  // The new sort is derived from the current one and the clicked column. On a large tree SetSort
  // may only start a worker, which is why the indicator is updated here rather than waiting for
  // sortApplied.
  model_->SetSort(HeaderClickSort(model_->Sort(), column));
  ShowSort();  // at once, also while a worker is still sorting
}

void FolderTreeView::ShowSort() {
  if (model_ == nullptr) return;
  const TreeSort sort = model_->Sort();
  header()->setSortIndicator(sort.column,
                             sort.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
  // Tells the delegate the sorted column so it can mark that column's cells.
  delegate_->SetSortColumn(sort.column);
  viewport()->update();
}

void FolderTreeView::FitDefaultColumnWidths() {
  if (model_ == nullptr) return;
  // The widest figures a column shows in practice, in the tree font.
  const QStringList size = {QStringLiteral("(1,023.9 MB)")};
  const QStringList count = {QStringLiteral("9,999,999")};
  FitColumnWidth(kColFolder, {}, kNameColumnWidth);
  FitColumnWidth(kColPercent, {QStringLiteral("100.0 %")}, kPercentColumnWidth);
  FitColumnWidth(kColSize, size);
  FitColumnWidth(kColAllocated, size);
  FitColumnWidth(kColFiles, count);
  FitColumnWidth(kColFolders, count);
  FitColumnWidth(kColItems, count);
  // Whole dates in the locale's format, whichever month.
  const int date = DateTimeText().WidestText(QFontMetrics(font()));
  FitColumnWidth(kColModified, {}, date + 14);
  FitColumnWidth(kColAttributes, {QStringLiteral("RHSADC")});
  const QStringList change = {QStringLiteral("\u2248 \u22121,023.9 MB")};
  FitColumnWidth(kColSizeChange, change);
  FitColumnWidth(kColAllocatedChange, change);
  FitColumnWidth(kColFilesChange, {QStringLiteral("\u2212999,999")});
}

void FolderTreeView::ShowChangeColumns() {
  const bool shown = model_ != nullptr && model_->HasChanges();
  for (int column : {kColSizeChange, kColAllocatedChange, kColFilesChange}) {
    // Only columns whose hidden state differs from `shown` are touched. Example: with a comparison
    // present and a column hidden, isColumnHidden is true, which equals shown, so the column is
    // unhidden.
    if (isColumnHidden(column) == shown) setColumnHidden(column, !shown);
  }
}

// ---- Path under the mouse

void FolderTreeView::mouseMoveEvent(QMouseEvent* event) {
  QTreeView::mouseMoveEvent(event);
  SetHovered(indexAt(event->position().toPoint()));
}

bool FolderTreeView::IsKeypadCommand(const QKeyEvent* key) {
  const int code = key->key();
  // The KeypadModifier test keeps plus, minus, slash and asterisk from the main keyboard as
  // ordinary keys.
  return (key->modifiers() & Qt::KeypadModifier) &&
         (code == Qt::Key_Plus || code == Qt::Key_Minus || code == Qt::Key_Slash ||
          code == Qt::Key_Asterisk);
}

bool FolderTreeView::event(QEvent* event) {
  // The keypad's + - / * belong to the window (zoom, unzoom, select parent, reselect
  // child): the view would otherwise take them as typed text or as expand and collapse.
  if (event->type() == QEvent::ShortcutOverride &&
      IsKeypadCommand(static_cast<QKeyEvent*>(event))) {
    event->accept();  // delivered to keyPressEvent below, not to a shortcut
    return true;
  }
  return QTreeView::event(event);
}

void FolderTreeView::keyPressEvent(QKeyEvent* event) {
  if (IsKeypadCommand(event)) {
    // With Ctrl held the key is still accepted, so the view's own expand and collapse handling
    // never sees it, but no command is emitted.
    if (!(event->modifiers() & Qt::ControlModifier)) emit keypadCommand(event->key());
    event->accept();
    return;
  }
  // Kept persistent so the comparison below still names the same row if the key press builds
  // children or changes the layout.
  const QPersistentModelIndex before = currentIndex();
  QTreeView::keyPressEvent(event);
  // A key that only moves the focus (Ctrl with an arrow) selects the focused row as well, so
  // the selection, its summary and the operations always include the row the focus is on.
  const QModelIndex current = currentIndex();
  if (current.isValid() && current != before && !selectionModel()->isSelected(current)) {
    selectionModel()->select(current, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
}

bool FolderTreeView::viewportEvent(QEvent* event) {
  // Leaving the viewport clears the hover, so listeners get an empty path.
  if (event->type() == QEvent::Leave) SetHovered({});
  return QTreeView::viewportEvent(event);
}

void FolderTreeView::SetHovered(const QModelIndex& index) {
  const TreeNodeId id = model_ != nullptr ? model_->NodeId(index) : kNoTreeNode;
  // Compares node ids, not indexes, so moving across columns of one row emits nothing.
  if (id == hover_id_) return;
  hover_id_ = id;
  emit hoverPathChanged(id == kNoTreeNode ? QString() : model_->PathOf(index));
}

// ---- Selection

TreeSelectionSummary FolderTreeView::SelectionSummary() const {
  TreeSelectionSummary summary;
  if (model_ == nullptr || selectionModel() == nullptr) return summary;
  const QModelIndexList rows = selectionModel()->selectedRows(0);
  std::unordered_set<TreeNodeId> selected;
  // The set removes duplicate ids before counting.
  for (const QModelIndex& index : rows) selected.insert(model_->NodeId(index));
  const FolderTreeModel& tree = model_->Tree();
  for (TreeNodeId id : selected) {
    bool nested = false;
    // Climbs the ancestors and stops at the first selected one. Example: with folder A and its
    // grandchild C both selected, C is skipped because A's totals already include it.
    for (TreeNodeId p = tree.Parent(id); p != kNoTreeNode && !nested; p = tree.Parent(p)) {
      nested = selected.count(p) != 0;
    }
    const TMFT_RECORD& r = *tree.Data(id).Record;
    if (nested || r.Deleted) continue;
    ++summary.rows;
    // A folder adds the files below it; a file adds itself.
    summary.files += r.IsDirectory() ? r.SubFoldersNumFiles() : 1;
    summary.size += r.SubFoldersTotSize();
    summary.allocated += r.SubFoldersTotSizeAlloc();
  }
  return summary;
}

QString FolderTreeView::SelectionSummaryText(const SizeFormat& format) const {
  const TreeSelectionSummary s = SelectionSummary();
  // Also empty when every selected row is a deleted record.
  if (s.rows == 0) return {};
  return QStringLiteral("%1: %2  %3: %4  %5: %6")
      .arg(FromUtf8(_("          已选文件")), FromUtf8(FormatCount(s.files, format.number)),
           FromUtf8(_("       总大小")), FromUtf8(FormatSize(s.size, format)),
           FromUtf8(_("分配       ")), FromUtf8(FormatSize(s.allocated, format)));
}

void FolderTreeView::selectionChanged(const QItemSelection& selected,
                                      const QItemSelection& deselected) {
  QTreeView::selectionChanged(selected, deselected);
  emit selectionSummaryChanged();
}

void FolderTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTreeView::currentChanged(current, previous);
  // The guard skips the change that SelectOnly itself causes. Otherwise, moving the current row
  // anywhere except the remembered child's row, in any column, forgets the child.
  if (!changing_selection_ && current.siblingAtColumn(0) != QModelIndex(remembered_child_)) {
    ForgetChild();
  }
  emit selectionSummaryChanged();
}

void FolderTreeView::ForgetChild() {
  remembered_child_ = QPersistentModelIndex();
  // reselectChildEnabledChanged(false) fires only on a real change from remembered to forgotten.
  if (!child_remembered_) return;
  child_remembered_ = false;
  emit reselectChildEnabledChanged(false);
}

void FolderTreeView::SelectOnly(const QModelIndex& index) {
  // setCurrentIndex calls currentChanged synchronously, so the flag must already be set when that
  // happens.
  changing_selection_ = true;
  selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  scrollTo(index);
  changing_selection_ = false;
}

void FolderTreeView::SelectParent() {
  if (model_ == nullptr) return;
  const QModelIndex child = currentIndex().siblingAtColumn(0);
  QModelIndex parent = child.parent();
  if (!parent.isValid()) return;
  // A file below a file-group entry goes up to the folder.
  if (model_->data(parent, FolderTreeItemModel::kFileGroupRole).toBool()) parent = parent.parent();
  // A file-group entry at the top level has no folder above it, so nothing is selected.
  if (!parent.isValid()) return;
  SelectOnly(parent);
  remembered_child_ = child;
  // A second SelectParent replaces the remembered child without a signal. Example: going up twice
  // and then reselecting returns to the first parent, not the original row.
  if (!child_remembered_) {
    child_remembered_ = true;
    emit reselectChildEnabledChanged(true);
  }
}

void FolderTreeView::ReselectChild() {
  // The persistent index goes invalid when its row is removed, and then it is only forgotten.
  if (!remembered_child_.isValid()) {
    ForgetChild();
    return;
  }
  SelectOnly(remembered_child_);
  // Reselecting is a single step: afterwards nothing is remembered.
  ForgetChild();
}

// ---- Expansion and selection over a rescan

void FolderTreeView::ResetExpansion(bool one_source) {
  // rowCount() here also builds the top-level rows.
  if (model_ == nullptr || model_->rowCount() == 0) return;
  clearSelection();
  collapseAll();
  if (!one_source) return;
  for (int row = 0; row < model_->rowCount(); ++row) expand(model_->index(row, 0));
}

TreePathEntry FolderTreeView::EntryOf(const QModelIndex& index) const {
  return {model_->PathOf(index), model_->data(index, FolderTreeItemModel::kFileGroupRole).toBool()};
}

std::vector<TreePathEntry> FolderTreeView::ExpandedPaths() const {
  std::vector<TreePathEntry> entries;
  if (model_ == nullptr) return entries;
  const FolderTreeModel& tree = model_->Tree();
  // Files cannot be expanded: skipped without asking the view about each row.
  std::function<void(const QModelIndex&)> visit = [&](const QModelIndex& parent) {
    for (int row = 0, n = model_->rowCount(parent); row < n; ++row) {
      const QModelIndex index = model_->index(row, 0, parent);
      const TreeNodeId id = model_->NodeId(index);
      // Only expanded nodes are descended into, so collapsed subtrees are neither visited nor
      // built. A parent is recorded before its children, so a restore expands top-down.
      if (!tree.HasChildren(id) || !isExpanded(index)) continue;
      entries.push_back(EntryOf(index));
      visit(index);
    }
  };
  visit({});
  return entries;
}

std::vector<TreePathEntry> FolderTreeView::SelectedPaths() const {
  std::vector<TreePathEntry> entries;
  if (model_ == nullptr || selectionModel() == nullptr) return entries;
  for (const QModelIndex& index : selectionModel()->selectedRows(0)) {
    entries.push_back(EntryOf(index));
  }
  return entries;
}

std::vector<TreeNodeId> FolderTreeView::SelectedNodes(bool skip_nested) const {
  std::vector<TreeNodeId> nodes;
  if (model_ == nullptr || selectionModel() == nullptr) return nodes;
  const FolderTreeModel& tree = model_->Tree();
  std::unordered_set<TreeNodeId> selected;
  for (const QModelIndex& index : selectionModel()->selectedRows(0)) {
    selected.insert(model_->NodeId(index));
  }
  // Tree order: by the rows on the way down from the top level.
  std::vector<std::pair<std::vector<size_t>, TreeNodeId>> keyed;
  for (TreeNodeId id : selected) {
    bool nested = false;
    std::vector<size_t> rows;
    // The walk includes `id` itself; the rows are collected leaf first and reversed below.
    for (TreeNodeId n = id; n != kNoTreeNode; n = tree.Parent(n)) {
      rows.push_back(tree.Row(n));
      if (n != id && selected.count(n) != 0) nested = true;
    }
    // Deleted records are always left out; nested nodes are left out only with skip_nested.
    if ((skip_nested && nested) || tree.Record(id)->Deleted) continue;
    std::reverse(rows.begin(), rows.end());
    keyed.emplace_back(std::move(rows), id);
  }
  std::sort(keyed.begin(), keyed.end());
  for (auto& entry : keyed) nodes.push_back(entry.second);
  return nodes;
}

QModelIndex FolderTreeView::IndexOfEntry(const TreePathEntry& entry) const {
  // FindNodeByPath builds the children along the path, so entries inside never-expanded folders
  // are found too.
  return model_->FindNodeByPath(entry.path, entry.is_file_group);
}

void FolderTreeView::RestoreExpandedPaths(const std::vector<TreePathEntry>& entries) {
  if (model_ == nullptr) return;
  for (const TreePathEntry& entry : entries) {
    const QModelIndex index = IndexOfEntry(entry);
    if (index.isValid()) expand(index);
  }
}

void FolderTreeView::RestoreSelectedPaths(const std::vector<TreePathEntry>& entries) {
  if (model_ == nullptr) return;
  QItemSelection selection;
  QModelIndex first;
  for (const TreePathEntry& entry : entries) {
    const QModelIndex index = IndexOfEntry(entry);
    // Entries absent from the new scan are skipped.
    if (!index.isValid()) continue;
    if (!first.isValid()) first = index;
    selection.select(index, index);
  }
  // If nothing was found, the previous selection stays.
  if (!first.isValid()) return;
  // NoUpdate sets the current row without touching the selection, and the next call then replaces
  // the whole selection at once.
  selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
  selectionModel()->select(selection,
                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  scrollTo(first);
}

}  // namespace quarvel
