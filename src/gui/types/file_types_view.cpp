#include "gui/types/file_types_view.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <algorithm>
#include <array>

#include "core/views/file_types.h"
#include "gui/types/file_types_delegate.h"
#include "gui/types/file_types_model.h"

namespace quarvel {

namespace {

// Column indexes in display order, left to right.
constexpr std::array<int, FileTypesItemModel::kColumnCount> kDisplayOrder = {
    kFtColSwatch, kFtColExtension, kFtColFileType, kFtColPercent,
    kFtColSize,   kFtColAllocated, kFtColFiles};

}  // namespace

FileTypesView::FileTypesView(QWidget* parent) : ResultTreeView(parent) {
  setObjectName(QStringLiteral("vstExt"));
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSortingEnabled(false);  // the model sorts by the header rule of the table
  delegate_ = new FileTypesDelegate(this);
  setItemDelegate(delegate_);
  header()->setSectionsMovable(true);
  header()->setSectionsClickable(true);
  header()->setStretchLastSection(false);
  connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
    if (model_ == nullptr) return;
    model_->HeaderClick(column);
    // The header flips its own indicator on every click; show the model's sort instead.
    ShowSortIndicator(model_->Sort().column, model_->Sort().descending);
  });
}

int FileTypesView::SwatchColumnWidth() const {
  // A swatch half again as wide as a line of text is high, as a cushion tile reads best.
  const int by_font = fontMetrics().height() * 3 / 2;
  return std::max((25 * logicalDpiX() + 48) / 96, by_font);
}

void FileTypesView::changeEvent(QEvent* event) {
  QTreeView::changeEvent(event);
  if (event->type() == QEvent::FontChange && model_ != nullptr) {
    header()->setMinimumSectionSize(std::min(header()->minimumSectionSize(), SwatchColumnWidth()));
    header()->resizeSection(kFtColSwatch, SwatchColumnWidth());
  }
}

void FileTypesView::SetFileTypesModel(FileTypesItemModel* model) {
  if (model_ != nullptr) disconnect(model_, nullptr, this, nullptr);
  model_ = model;
  setModel(model);
  if (model_ == nullptr) return;
  connect(model_, &FileTypesItemModel::SortChanged, this, &FileTypesView::ShowSortIndicator);
  LayOutColumns();
  ShowSortIndicator(model_->Sort().column, model_->Sort().descending);
}

void FileTypesView::LayOutColumns() {
  QHeaderView* h = header();
  for (int visual = 0; visual < static_cast<int>(kDisplayOrder.size()); ++visual) {
    h->moveSection(h->visualIndex(kDisplayOrder[static_cast<size_t>(visual)]), visual);
  }
  // The style's minimum section width may exceed the swatch's.
  h->setMinimumSectionSize(std::min(h->minimumSectionSize(), SwatchColumnWidth()));
  h->setSectionResizeMode(kFtColSwatch, QHeaderView::Fixed);
  h->resizeSection(kFtColSwatch, SwatchColumnWidth());
  FitDefaultColumnWidths();
}

void FileTypesView::FitDefaultColumnWidths() {
  if (model_ == nullptr) return;
  const QStringList size = {QStringLiteral("1,023.9 MB")};
  FitColumnWidth(kFtColExtension, {QStringLiteral(".AppImage")});
  FitColumnWidth(kFtColFileType, {}, 130);
  FitColumnWidth(kFtColPercent, {QStringLiteral("100.0 %")}, 70);
  FitColumnWidth(kFtColSize, size);
  FitColumnWidth(kFtColAllocated, size);
  FitColumnWidth(kFtColFiles, {QStringLiteral("9,999,999")});
}

void FileTypesView::ShowSortIndicator(int column, bool descending) {
  header()->setSortIndicatorShown(true);
  header()->setSortIndicator(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
  viewport()->update();  // the sort column's shade moves with it
}

bool FileTypesView::SelectExtension(const QString& extension) {
  if (model_ == nullptr) return false;
  const int row = model_->RowOfExtension(extension.toStdU16String());
  if (row < 0) return false;
  const QModelIndex index = model_->index(row, kFtColExtension);
  selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  scrollTo(index);
  return true;
}

void FileTypesView::contextMenuEvent(QContextMenuEvent* event) {
  QModelIndex index;
  if (event->reason() == QContextMenuEvent::Mouse) {
    index = indexAt(event->pos());
  } else {
    index = currentIndex();  // the menu key acts on the current row
  }
  const QPoint global = event->reason() == QContextMenuEvent::Mouse || !index.isValid()
                            ? event->globalPos()
                            : viewport()->mapToGlobal(visualRect(index).bottomLeft());
  if (index.isValid() && model_ != nullptr) {
    selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    remembered_extension_ = index.data(FileTypesItemModel::kExtensionRole).toString();
    emit RowPopupRequested(remembered_extension_, global);
  } else {
    emit EmptyPopupRequested(global);
  }
  event->accept();
}

void FileTypesView::keyPressEvent(QKeyEvent* event) {
  // Ctrl with keypad plus or minus is swallowed: the table has nothing to expand or
  // collapse, and the keys must not reach the window's own handling through the view.
  if ((event->modifiers() & Qt::ControlModifier) && (event->modifiers() & Qt::KeypadModifier) &&
      (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Minus)) {
    event->accept();
    return;
  }
  QTreeView::keyPressEvent(event);
}

}  // namespace quarvel
