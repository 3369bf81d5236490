// Painting of the file types table: the percentage as a bar with its text, the extension
// after its type icon, the colour swatch as a cushion, and the sort column's shade.
#pragma once

#include <QStyledItemDelegate>

#include "gui/treemap/cushion_swatch.h"

namespace quarvel {

class FileTypesDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit FileTypesDelegate(QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

  // The swatches' shading follows the treemap's gradient setting.
  void SetShading(const TreemapShading& shading) { swatches_.SetShading(shading); }

  // The bar colour: the first blue of the folder tree's depth palette, or in a dark palette
  // its grey at 70 % lightness.
  static QColor PercentBarColor(bool dark);
  // The frame around a percentage cell.
  static QColor BarOutlineColor(bool dark);
  // The background of the sort column: the base colour 16 steps lighter (dark) or darker.
  static QColor SortColumnColor(const QColor& base, bool dark);
  // Dark when the window background is darker than mid grey.
  static bool IsDark(const QPalette& palette);

 private:
  void PaintPercent(QPainter* painter, QStyleOptionViewItem& option, const QModelIndex& index,
                    bool dark) const;
  void PaintExtension(QPainter* painter, QStyleOptionViewItem& option) const;
  void PaintSwatch(QPainter* painter, const QStyleOptionViewItem& option,
                   const QModelIndex& index) const;

  mutable CushionSwatchCache swatches_;
};

}  // namespace quarvel
