// Paints the cells of the file list in the folder tree's style (row and selection colours,
// hidden, compressed and deleted records, allocated sizes of further hard links in
// parentheses and disabled colour, the sort column set off), with the "Percent of Drive" bar
// over the whole cell and the search matches of names and paths in bold and the highlight
// colour.
#pragma once

#include <QStyledItemDelegate>

namespace quarvel {

class FileListDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit FileListDelegate(QObject* parent = nullptr);

  void SetSortColumn(int column) { sort_column_ = column; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  int sort_column_ = -1;
};

}  // namespace quarvel
