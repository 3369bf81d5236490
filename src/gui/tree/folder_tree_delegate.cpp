/*
 * Paints each folder-tree cell and works out its colours from the view's palette. paint fills the
 * row background, picks one text colour by a fixed priority and strikes out deleted records. It
 * then hands the percent column to PaintPercentBar, or draws the folder column's icon in a square
 * as tall as the row, with the text after it. The static colour helpers are public, so other views
 * can reuse RowBackground and its parts. Everything the cell shows comes from the model's roles,
 * read again on every paint.
 */
#include "gui/tree/folder_tree_delegate.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <algorithm>

#include "core/views/folder_tree_model.h"
#include "gui/system/change_look.h"
#include "gui/tree/folder_tree_item_model.h"

namespace quarvel {

namespace {

using Model = FolderTreeItemModel;

// Six bar colours, chosen by depth and repeating, so depth 7 takes the second entry.
constexpr QRgb kBarBlues[6] = {qRgb(157, 164, 255), qRgb(139, 153, 255), qRgb(121, 142, 255),
                               qRgb(103, 132, 255), qRgb(85, 122, 255),  qRgb(67, 112, 255)};
// Deepest indent of the bar, in twelfths of the cell.
constexpr int kMaxBarIndent = 7;
// Pixels kept free at each end of a cell's text; sizeHint counts it twice in the width.
constexpr int kTextMargin = 3;

// The colour with its HLS lightness multiplied by `factor`.
QColor ScaleLightness(const QColor& color, double factor) {
  QColor hsl = color.toHsl();
  // Rounds to the nearest step, then clamps: lightness 220 scaled by 1.25 gives 275, stored as
  // 255.
  int lightness = std::clamp(static_cast<int>(hsl.lightness() * factor + 0.5), 0, 255);
  return QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), lightness).toRgb();
}

// Shifts red, green and blue by the same amount, clamping each; a white window with -15 gives RGB
// 240. The result is opaque whatever the input's alpha.
QColor AddToChannels(const QColor& color, int delta) {
  auto channel = [delta](int v) { return std::clamp(v + delta, 0, 255); };
  return QColor(channel(color.red()), channel(color.green()), channel(color.blue()));
}

}  // namespace

FolderTreeDelegate::FolderTreeDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

bool FolderTreeDelegate::IsDark(const QPalette& palette) {
  return palette.color(QPalette::Window).lightness() < 128;
}

QColor FolderTreeDelegate::BarColor(int depth, bool dark) {
  // The double modulo keeps the index in 0..5 even for a negative depth: -1 gives 5.
  QColor blue = QColor::fromRgb(kBarBlues[((depth % 6) + 6) % 6]);
  if (!dark) return blue;
  // On a dark palette the blue becomes a weighted grey, darkened to 70 % lightness, so every depth
  // keeps its own shade.
  int grey = static_cast<int>(0.3 * blue.red() + 0.6 * blue.green() + 0.1 * blue.blue() + 0.5);
  return ScaleLightness(QColor(grey, grey, grey), 0.7);
}

QColor FolderTreeDelegate::BarOutlineColor(bool dark) {
  return dark ? QColor(64, 64, 64) : QColor(224, 224, 224);
}

QColor FolderTreeDelegate::CompressedColor(const QPalette& palette) {
  if (!IsDark(palette)) return palette.color(QPalette::Highlight);
  // Lightens twice by 1.25, clamping after each step.
  return ScaleLightness(ScaleLightness(QColor(0, 128, 128), 1.25), 1.25);
}

QColor FolderTreeDelegate::HiddenColor(const QPalette& palette) {
  if (IsDark(palette)) return QColor(160, 160, 160);
  return palette.color(QPalette::Disabled, QPalette::Text);
}

QColor FolderTreeDelegate::SortColumnBackground(const QPalette& palette) {
  // Dark palettes get a lighter stripe, light ones a darker one, both 16 per channel.
  return AddToChannels(palette.color(QPalette::Window), IsDark(palette) ? 16 : -16);
}

QColor FolderTreeDelegate::AlternateRowColor(const QPalette& palette) {
  // Set off from the rows' own background, whichever style and palette: on a white list
  // this is RGB 240, on the dark one a shade lighter.
  return AddToChannels(palette.color(QPalette::Window), IsDark(palette) ? 12 : -15);
}

QColor FolderTreeDelegate::SelectedBackground(const QPalette& palette) {
  QColor highlight = palette.color(QPalette::Highlight);
  return IsDark(palette) ? ScaleLightness(highlight, 0.8) : highlight;
}

QSize FolderTreeDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
  QFontMetrics metrics(option.font);
  const int height = metrics.boundingRect(QStringLiteral("Wj")).height() + 7;
  const QString text = index.data(Qt::DisplayRole).toString();
  int width = metrics.horizontalAdvance(text) + 2 * kTextMargin;
  // Reserves a square as wide as the row, plus 2 pixels, for the icon; paint starts the text at
  // the same offset.
  if (index.column() == kColFolder) width += height + 2;
  return {width, height};
}

QColor FolderTreeDelegate::RowBackground(const QStyleOptionViewItem& option, bool in_sort_column) {
  const QPalette& palette = option.palette;
  // Selection wins over alternate rows, and alternate rows win over the sort column. So an
  // alternate row in the sort column shows no sort shading.
  if (option.state & QStyle::State_Selected) return SelectedBackground(palette);
  if (option.features & QStyleOptionViewItem::Alternate) return AlternateRowColor(palette);
  if (in_sort_column) return SortColumnBackground(palette);
  return palette.color(QPalette::Window);
}

void FolderTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
  const QPalette& palette = option.palette;
  const bool dark = IsDark(palette);
  const int column = index.column();

  // The painter is restored on both exits, including the percent column's early return.
  painter->save();
  painter->fillRect(option.rect, RowBackground(option, column == sort_column_));

  const bool deleted = index.data(Model::kDeletedRole).toBool();
  QColor text_color = palette.color(QPalette::WindowText);
  // Only the first matching case sets the colour: a deleted row is red even when it is compressed
  // or hidden. A change sign of 0 keeps the window text colour.
  if (deleted) {
    text_color = Qt::red;
  } else if (column == kColFolder && index.data(Model::kCompressedRole).toBool()) {
    text_color = CompressedColor(palette);
  } else if (column == kColFolder && index.data(Model::kHiddenRole).toBool()) {
    text_color = HiddenColor(palette);
  } else if (column == kColAllocated && index.data(Model::kDoNotCountRole).toBool()) {
    text_color = palette.color(QPalette::Disabled, QPalette::Text);
  } else if (const int sign = index.data(Model::kChangeSignRole).toInt(); sign != 0) {
    text_color = SizeChangeTextColour(sign, palette);
  }
  QFont font = option.font;
  // Always set, so strike-out is cleared on rows that are not deleted.
  font.setStrikeOut(deleted);
  painter->setFont(font);

  if (column == kColPercent) {
    PaintPercentBar(painter, option, index, dark, text_color);
    painter->restore();
    return;
  }

  QRect text_rect = option.rect.adjusted(kTextMargin, 0, -kTextMargin, 0);
  if (column == kColFolder) {
    const int row_height = option.rect.height();
    const QIcon icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
    if (!icon.isNull()) {
      // Rows taller than 23 pixels get an icon 4 pixels smaller than the row, up to 32. A 30-pixel
      // row gives 26, centred 2 pixels in; shorter rows get 16.
      const int size = row_height > 23 ? std::min(row_height - 4, 32) : 16;
      const QRect icon_rect(option.rect.left() + (row_height - size) / 2,
                            option.rect.top() + (row_height - size) / 2, size, size);
      const bool dimmed =
          index.data(Model::kFolderRole).toBool() && index.data(Model::kHiddenRole).toBool();
      icon.paint(painter, icon_rect, Qt::AlignCenter, dimmed ? QIcon::Disabled : QIcon::Normal);
    }
    // The text moves right even when the model gives no icon, so names stay in one column.
    text_rect.setLeft(option.rect.left() + row_height + 2);
  }
  const Qt::Alignment alignment =
      Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt()) | Qt::AlignVCenter;
  const QString text = painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(),
                                                         Qt::ElideRight, text_rect.width());
  painter->setPen(text_color);
  painter->drawText(text_rect, static_cast<int>(alignment) | Qt::TextSingleLine, text);
  painter->restore();
}

void FolderTreeDelegate::PaintPercentBar(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index, bool dark,
                                         const QColor& text_color) const {
  const int depth = index.data(Model::kDepthRole).toInt();
  const bool group = index.data(Model::kFileGroupRole).toBool();
  // Clamped so the bar never reaches past its area, even for a percent outside 0..100.
  const double percent = std::clamp(index.data(Model::kPercentRole).toDouble(), 0.0, 100.0);

  const QRect cell = option.rect.adjusted(1, 2, -2, -2);
  // Whole twelfths times the capped level. A 120-pixel cell, depth 3 and a file-group entry give 4
  // × 10 = 40 pixels; depth 9 stops at 70.
  const int indent = (cell.width() / 12) * std::min(depth + (group ? 1 : 0), kMaxBarIndent);
  const QRectF area(cell.left() + indent, cell.top(), std::max(0, cell.width() - indent),
                    cell.height());
  // When the indent takes the whole cell, neither bar nor outline is drawn, only the text.
  if (area.width() > 0) {
    // With 50 pixels left and 40 %, the bar is 20 pixels wide; the outline still spans the whole
    // area.
    const QRectF bar(area.left(), area.top(), area.width() * percent / 100.0, area.height());
    painter->fillRect(bar, BarColor(depth, dark));
    // The outline sits on the pixel centres, inside the area.
    painter->setPen(QPen(BarOutlineColor(dark), 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(area.adjusted(0.5, 0.5, -0.5, -0.5));
  }
  painter->setPen(text_color);
  // The number is drawn over the bar, right-aligned in the full cell, not inside the indented
  // area.
  painter->drawText(option.rect.adjusted(kTextMargin, 0, -kTextMargin, 0),
                    Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                    index.data(Qt::DisplayRole).toString());
}

}  // namespace quarvel
