// The base of the three result lists (folder tree, File View, file types): the row look the
// tweaks give them, horizontal grid lines and alternate row colours, and the tree font height,
// which Ctrl with the mouse wheel changes in any of them. The window applies one look to all
// three, so a tweak shows in every list it names.
#pragma once

#include <QColor>
#include <QPalette>
#include <QStringList>
#include <QTreeView>

namespace quarvel {

class ResultTreeView : public QTreeView {
  Q_OBJECT

 public:
  static constexpr int kMinFontHeight = 11;
  static constexpr int kMaxFontHeight = 50;

  explicit ResultTreeView(QWidget* parent = nullptr);

  // Font height in pixels, kept within 11..50, for the rows and the header; the rows are
  // laid out again (uniform rows take their height from the first).
  void SetTreeFontHeight(int height);
  int TreeFontHeight() const { return font_height_; }
  // A line below every row ("showhorizontallines").
  void SetGridLines(bool on);
  bool GridLines() const { return grid_lines_; }
  // Every other row in the alternate colour ("altrowcolors"), a shade off the row colour.
  void SetAlternateRowColors(bool on);

  // Sets a column to the width that shows its header caption (with the sort arrow) and the
  // widest of the sample texts in the list's font, and at least `minimum` pixels. For the
  // default widths of a first start, before stored widths are applied.
  void FitColumnWidth(int column, const QStringList& samples, int minimum = 0);

  // The colour of the grid lines in a palette, light or dark.
  static QColor GridLineColor(const QPalette& palette);

 signals:
  // The font height changed by Ctrl+wheel (to be applied to the other lists and saved).
  void treeFontHeightChanged(int height);

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

 private:
  int font_height_ = 13;
  bool grid_lines_ = false;
};

}  // namespace quarvel
