#include "gui/system/result_tree_view.h"

#include <QHeaderView>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

namespace quarvel {

ResultTreeView::ResultTreeView(QWidget* parent) : QTreeView(parent) {
  SetTreeFontHeight(QFontInfo(font()).pixelSize());
}

void ResultTreeView::SetTreeFontHeight(int height) {
  font_height_ = std::clamp(height, kMinFontHeight, kMaxFontHeight);
  QFont tree_font = font();
  tree_font.setPixelSize(font_height_);
  setFont(tree_font);
  header()->setFont(tree_font);
  doItemsLayout();
}

void ResultTreeView::SetGridLines(bool on) {
  if (grid_lines_ == on) return;
  grid_lines_ = on;
  viewport()->update();
}

void ResultTreeView::SetAlternateRowColors(bool on) {
  setAlternatingRowColors(on);
  viewport()->update();
}

void ResultTreeView::FitColumnWidth(int column, const QStringList& samples, int minimum) {
  if (model() == nullptr) return;
  // The header's own size hint holds its margins and the room of the sort arrow.
  const bool shown = header()->isSortIndicatorShown();
  header()->setSortIndicatorShown(true);
  int width = std::max(minimum, header()->sectionSizeHint(column));
  header()->setSortIndicatorShown(shown);
  const QFontMetrics metrics(font());
  // Cell text margins of the delegates, both sides, and a little air.
  constexpr int kCellPadding = 14;
  for (const QString& sample : samples) {
    width = std::max(width, metrics.horizontalAdvance(sample) + kCellPadding);
  }
  header()->resizeSection(column, width);
}

QColor ResultTreeView::GridLineColor(const QPalette& palette) {
  // Clearly off the rows' background (the window colour) and their alternate shade.
  const QColor window = palette.color(QPalette::Window);
  const int shift = window.lightness() < 128 ? 36 : -44;
  return QColor(std::clamp(window.red() + shift, 0, 255),
                std::clamp(window.green() + shift, 0, 255),
                std::clamp(window.blue() + shift, 0, 255));
}

void ResultTreeView::wheelEvent(QWheelEvent* event) {
  if (!(event->modifiers() & Qt::ControlModifier)) {
    QTreeView::wheelEvent(event);
    return;
  }
  event->accept();
  const int delta = event->angleDelta().y();
  if (delta == 0) return;
  const int height =
      std::clamp(font_height_ + (delta > 0 ? 1 : -1), kMinFontHeight, kMaxFontHeight);
  if (height == font_height_) return;
  SetTreeFontHeight(height);
  emit treeFontHeightChanged(height);
}

void ResultTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  QTreeView::drawRow(painter, option, index);
  if (!grid_lines_) return;
  // Across the whole width, so the line also runs under the expand arrows and past the
  // last column.
  painter->save();
  painter->setPen(GridLineColor(option.palette));
  const int y = option.rect.bottom();
  painter->drawLine(0, y, viewport()->width(), y);
  painter->restore();
}

}  // namespace quarvel
