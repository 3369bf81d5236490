/*
 * Paints the cells of the file types table. Every cell of the sort column gets a shade first, then
 * the column picks the painting: a cushion swatch from a cache, a percentage bar with its figure,
 * the extension after its icon, or the default painting. Colours follow IsDark. The percentage and
 * extension cells fill a copy of the option with initStyleOption, keep its text and icon, and let
 * the style paint only the item panel (selection, hover). They then draw their own content on top
 * of it.
 */
#include "gui/types/file_types_delegate.h"

#include <QApplication>
#include <QPainter>
#include <algorithm>

#include "core/treemap/colors.h"
#include "core/views/file_types.h"
#include "gui/types/file_types_model.h"

namespace quarvel {

namespace {

// Each channel of the TColor is read separately and passed to QColor.
QColor ToQColor(TColor c) {
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Without a widget in the option the application's style is used.
QStyle* StyleOf(const QStyleOptionViewItem& option) {
  return option.widget ? option.widget->style() : QApplication::style();
}

// The item's background (selection, hover) without its text and icon.
void PaintPanel(QPainter* painter, QStyleOptionViewItem& option) {
  // Clears the caller's copy so the style draws background only; callers save text and icon first.
  option.text.clear();
  option.icon = QIcon();
  StyleOf(option)->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, option.widget);
}

QColor TextColor(const QStyleOptionViewItem& option) {
  const QPalette::ColorGroup group =
      (option.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
  // Selected items use the highlighted text colour so the text stays readable on the selection.
  return option.palette.color(
      group, (option.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text);
}

int TextMargin(const QStyleOptionViewItem& option) {
  return StyleOf(option)->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
}

}  // namespace

FileTypesDelegate::FileTypesDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

bool FileTypesDelegate::IsDark(const QPalette& palette) {
  // Lightness runs 0 to 255, so below 128 counts as dark.
  return palette.color(QPalette::Window).lightness() < 128;
}

QColor FileTypesDelegate::PercentBarColor(bool dark) {
  constexpr TColor kFirstDepthBlue = RGBColor(157, 164, 255);
  if (!dark) return ToQColor(kFirstDepthBlue);
  // The blue's weighted grey, truncated to an int, then scaled to 70 % lightness.
  const int grey =
      static_cast<int>(0.3 * GetRValue(kFirstDepthBlue) + 0.6 * GetGValue(kFirstDepthBlue) +
                       0.1 * GetBValue(kFirstDepthBlue));
  return ToQColor(ScaleLightness(RGBColor(grey, grey, grey), 0.7));
}

QColor FileTypesDelegate::BarOutlineColor(bool dark) {
  return dark ? QColor(64, 64, 64) : QColor(224, 224, 224);
}

QColor FileTypesDelegate::SortColumnColor(const QColor& base, bool dark) {
  // For example, a light base of 240 gives 224; a dark base of 250 clamps at 255.
  const int d = dark ? 16 : -16;
  auto channel = [d](int v) { return std::clamp(v + d, 0, 255); };
  return QColor(channel(base.red()), channel(base.green()), channel(base.blue()));
}

void FileTypesDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  const bool dark = IsDark(option.palette);
  if (index.data(FileTypesItemModel::kSortColumnRole).toBool()) {
    painter->fillRect(option.rect, SortColumnColor(option.palette.color(QPalette::Base), dark));
  }
  switch (index.column()) {
    // The swatch only reads its colour role and the rect, so it gets the option as it is.
    case kFtColSwatch:
      PaintSwatch(painter, option, index);
      return;
    case kFtColPercent: {
      // A copy, because the option is const and PaintPanel clears its text and icon.
      QStyleOptionViewItem opt = option;
      initStyleOption(&opt, index);
      PaintPercent(painter, opt, index, dark);
      return;
    }
    case kFtColExtension: {
      QStyleOptionViewItem opt = option;
      initStyleOption(&opt, index);
      PaintExtension(painter, opt);
      return;
    }
    default:
      QStyledItemDelegate::paint(painter, option, index);
  }
}

void FileTypesDelegate::PaintPercent(QPainter* painter, QStyleOptionViewItem& option,
                                     const QModelIndex& index, bool dark) const {
  const QString text = option.text;
  PaintPanel(painter, option);
  const QRect cell = option.rect.adjusted(1, 1, -1, -1);
  // A cell inset to nothing shows only the panel.
  if (cell.width() <= 0 || cell.height() <= 0) return;
  // Shares above 100 % occur with several sources (each row relates to the first one).
  const double percent =
      std::clamp(index.data(FileTypesItemModel::kPercentRole).toDouble(), 0.0, 100.0);
  // Rounded to the nearest pixel: a cell 101 wide at 37.5 % gives 37.875 + 0.5, so 38.
  const int bar_width = static_cast<int>(cell.width() * percent / 100.0 + 0.5);
  painter->save();
  if (bar_width > 0) {
    painter->fillRect(QRect(cell.left(), cell.top(), bar_width, cell.height()),
                      PercentBarColor(dark));
  }
  painter->setPen(BarOutlineColor(dark));
  painter->setBrush(Qt::NoBrush);
  // Shrunk by one so the one-pixel outline stays inside the cell.
  painter->drawRect(cell.adjusted(0, 0, -1, -1));
  painter->setPen(TextColor(option));
  painter->setFont(option.font);
  const int margin = TextMargin(option);
  // The figure is drawn over the bar, right-aligned with the focus margin on each side.
  painter->drawText(cell.adjusted(margin, 0, -margin, 0), Qt::AlignRight | Qt::AlignVCenter, text);
  painter->restore();
}

void FileTypesDelegate::PaintExtension(QPainter* painter, QStyleOptionViewItem& option) const {
  const QString text = option.text;
  const QIcon icon = option.icon;
  PaintPanel(painter, option);
  const QRect cell = option.rect;
  const int row_height = cell.height();
  // The larger icons once rows are tall enough for them, centred in a square of the row
  // height; the text starts after that square.
  const int side = std::min(row_height > 23 ? 32 : 16, row_height);
  if (!icon.isNull() && side > 0) {
    const QRect square(cell.left(), cell.top(), row_height, row_height);
    QRect icon_rect(0, 0, side, side);
    icon_rect.moveCenter(square.center());
    icon.paint(painter, icon_rect, Qt::AlignCenter,
               (option.state & QStyle::State_Enabled) ? QIcon::Normal : QIcon::Disabled);
  }
  // The text starts 2 pixels after the icon's square, which is reserved even when there is no
  // icon; a cell too narrow for text ends here.
  const QRect text_rect = cell.adjusted(row_height + 2, 0, -TextMargin(option), 0);
  if (text_rect.width() <= 0) return;
  painter->save();
  painter->setPen(TextColor(option));
  painter->setFont(option.font);
  painter->drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter,
                    option.fontMetrics.elidedText(text, Qt::ElideRight, text_rect.width()));
  painter->restore();
}

void FileTypesDelegate::PaintSwatch(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
  const QVariant colour = index.data(FileTypesItemModel::kSwatchColorRole);
  if (!colour.isValid() || option.rect.isEmpty()) return;
  // The swatch is made at the device's pixel ratio, 1.0 when the painter has no device.
  const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
  // The cache is mutable because paint is const.
  painter->drawPixmap(option.rect.topLeft(),
                      swatches_.Swatch(colour.toUInt(), option.rect.size(), ratio));
}

}  // namespace quarvel
