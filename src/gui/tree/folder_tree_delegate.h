// Paints the cells of the folder tree: the size bar of "% of Parent" in six blues by depth,
// name colours for hidden and compressed entries, struck-out red rows for deleted records,
// allocated sizes of further hard links in parentheses and disabled colour, the sort
// column's background and alternate rows. Everything is drawn with QPainter in logical
// coordinates, so it stays sharp at any device pixel ratio; colours follow the palette,
// light or dark.
#pragma once

#include <QColor>
#include <QPalette>
#include <QStyledItemDelegate>

namespace quarvel {

class FolderTreeDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit FolderTreeDelegate(QObject* parent = nullptr);

  // The column whose background is set off.
  void SetSortColumn(int column) { sort_column_ = column; }
  int SortColumn() const { return sort_column_; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  // Row height: the height of "Wj" in the tree font plus 7 pixels.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // ---- Colours of a palette
  // A palette is dark when its window colour's lightness is below 128.
  static bool IsDark(const QPalette& palette);
  // The bar colour of a row at `depth`.
  static QColor BarColor(int depth, bool dark);
  static QColor BarOutlineColor(bool dark);
  static QColor CompressedColor(const QPalette& palette);
  static QColor HiddenColor(const QPalette& palette);
  static QColor SortColumnBackground(const QPalette& palette);
  static QColor AlternateRowColor(const QPalette& palette);
  static QColor SelectedBackground(const QPalette& palette);
  // A row's background in the views: selected, alternate row, sort column, else the window.
  static QColor RowBackground(const QStyleOptionViewItem& option, bool in_sort_column);

 private:
  void PaintPercentBar(QPainter* painter, const QStyleOptionViewItem& option,
                       const QModelIndex& index, bool dark, const QColor& text_color) const;

  int sort_column_ = -1;
};

}  // namespace quarvel
