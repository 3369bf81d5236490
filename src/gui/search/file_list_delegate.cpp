/*
 * Paints each cell of the file list itself rather than through the style's default drawing. It
 * fills the row background with FolderTreeDelegate's colours, shading the sort column differently,
 * and picks a text colour and strike-out from the model's roles. It then draws one of three kinds
 * of content. The Percent column gets a proportional bar with its figure right-aligned on top.
 * Name and Path get tagged text from FileListModel::TaggedText, with the name's icon in a square
 * at the left. Any other column gets plain display text in the alignment the model gives.
 */
#include "gui/search/file_list_delegate.h"

#include <QIcon>
#include <QPainter>
#include <algorithm>

#include "core/views/file_list.h"
#include "gui/search/file_list_model.h"
#include "gui/system/tagged_text.h"
#include "gui/tree/folder_tree_delegate.h"

namespace quarvel {

namespace {

using Model = FileListModel;
using Style = FolderTreeDelegate;

// Pixels kept clear at the left and right of each cell's text; sizeHint adds it twice to the
// measured width so the text fits between both margins.
constexpr int kTextMargin = 3;

}  // namespace

FileListDelegate::FileListDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QSize FileListDelegate::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  QFontMetrics metrics(option.font);
  // Row height is the bounding box of "Wj" (a capital and a descender, so the full ink height)
  // plus 7 pixels of padding; a 15-pixel box gives 22-pixel rows.
  const int height = metrics.boundingRect(QStringLiteral("Wj")).height() + 7;
  int width = metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 2 * kTextMargin;
  // The Name column also reserves a square of the row height for the icon, plus the 2-pixel gap
  // that paint leaves after it.
  if (index.column() == kFlColName) width += height + 2;
  return {width, height};
}

void FileListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  const QPalette& palette = option.palette;
  const bool dark = Style::IsDark(palette);
  const int column = index.column();

  painter->save();
  // The background goes first so that the bar, icon and text below draw over it.
  painter->fillRect(option.rect, Style::RowBackground(option, column == sort_column_));

  // Colour precedence: deleted wins in every column (red and struck out), then compressed and
  // hidden colour only the Name, and a further hard link only greys the Allocated figure.
  const bool deleted = index.data(Model::kDeletedRole).toBool();
  QColor text_color = palette.color(QPalette::WindowText);
  if (deleted) {
    text_color = Qt::red;
  } else if (column == kFlColName && index.data(Model::kCompressedRole).toBool()) {
    text_color = Style::CompressedColor(palette);
  } else if (column == kFlColName && index.data(Model::kHiddenRole).toBool()) {
    text_color = Style::HiddenColor(palette);
  } else if (column == kFlColAllocated && index.data(Model::kDoNotCountRole).toBool()) {
    text_color = palette.color(QPalette::Disabled, QPalette::Text);
  }
  QFont font = option.font;
  font.setStrikeOut(deleted);
  painter->setFont(font);
  painter->setPen(text_color);

  // The content rectangle less the text margin at both sides and a pixel right and below.
  QRect text_rect = option.rect.adjusted(kTextMargin, 0, -kTextMargin - 1, -1);
  const auto* model = qobject_cast<const Model*>(index.model());

  if (column == kFlColPercent) {
    // The share is clamped to 0..100 so the bar never runs outside its area.
    const double percent = std::clamp(index.data(Model::kPercentRole).toDouble(), 0.0, 100.0);
    // The bar uses option.rect, not text_rect, so it spans the whole cell, inset 1 pixel left and
    // 2 on the other sides.
    const QRectF area = QRectF(option.rect.adjusted(1, 2, -2, -2));
    // A column 3 pixels wide or less leaves no area: the bar and its outline are skipped, but the
    // figure is still drawn.
    if (area.width() > 0) {
      // The filled width scales with the share: 25 percent of a 100-pixel area fills 25 pixels.
      painter->fillRect(
          QRectF(area.left(), area.top(), area.width() * percent / 100.0, area.height()),
          Style::BarColor(0, dark));
      painter->setPen(QPen(Style::BarOutlineColor(dark), 1));
      painter->setBrush(Qt::NoBrush);
      // The half-pixel inset puts the 1-pixel outline on pixel centres, so it stays sharp and
      // inside the area.
      painter->drawRect(area.adjusted(0.5, 0.5, -0.5, -0.5));
      // The pen is set back to the text colour, since the outline pen replaced it.
      painter->setPen(text_color);
    }
    painter->drawText(text_rect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
  } else if ((column == kFlColName || column == kFlColPath) && model != nullptr) {
    if (column == kFlColName) {
      const int row_height = option.rect.height();
      const QIcon icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
      if (!icon.isNull()) {
        // Icons are 16 pixels on rows up to 23 high; taller rows get the row height less 4, capped
        // at 32. A 30-pixel row gets 26 pixels, a 40-pixel row 32.
        const int size = row_height > 23 ? std::min(row_height - 4, 32) : 16;
        const QRect icon_rect(option.rect.left() + (row_height - size) / 2,
                              option.rect.top() + (row_height - size) / 2, size, size);
        icon.paint(painter, icon_rect);
      }
      // The text starts after the icon square and a 2-pixel gap even when no icon was painted, so
      // all names line up.
      text_rect.setLeft(option.rect.left() + row_height + 2);
    }
    DrawTaggedText(painter, model->TaggedText(index, dark), text_rect,
                   Qt::AlignVCenter | Qt::TextSingleLine);
  } else {
    // The model supplies the horizontal alignment; vertical centring is added here.
    const Qt::Alignment alignment =
        Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt()) | Qt::AlignVCenter;
    painter->drawText(text_rect, static_cast<int>(alignment) | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
  }
  // Restoring the saved state keeps this cell's font, pen and brush from leaking into the next
  // cell painted.
  painter->restore();
}

}  // namespace quarvel
