// The file types table `vstExt`: a flat result list over FileTypesItemModel with the columns in
// their display order (swatch, extension, type, percent, size, allocated, files), sorting by
// header click, and the row popup the window fills with its actions.
#pragma once

#include "gui/system/result_tree_view.h"

namespace quarvel {

class FileTypesItemModel;
class FileTypesDelegate;

class FileTypesView : public ResultTreeView {
  Q_OBJECT

 public:
  explicit FileTypesView(QWidget* parent = nullptr);

  // Takes the model (not owned) and lays out its columns.
  void SetFileTypesModel(FileTypesItemModel* model);
  FileTypesItemModel* FileTypesModel() const { return model_; }
  FileTypesDelegate* Delegate() const { return delegate_; }

  // The extension key of the row the last popup opened on (empty before any).
  QString RememberedExtension() const { return remembered_extension_; }
  // Selects the row of an extension key and makes it current; false when it is not listed.
  bool SelectExtension(const QString& extension);

  // The widths of a first start, measured in the list's font (the swatch keeps its own).
  void FitDefaultColumnWidths();

  // The swatch column's width: in proportion to the rows, which grow with the font, and at
  // least 25 pixels at 96 dpi. It follows every change of the font.
  int SwatchColumnWidth() const;

 signals:
  // A right click or the menu key: on a row (which is selected and remembered first) the
  // window shows the row menu, elsewhere the short one.
  void RowPopupRequested(const QString& extension, const QPoint& global_pos);
  void EmptyPopupRequested(const QPoint& global_pos);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void LayOutColumns();
  void ShowSortIndicator(int column, bool descending);

  FileTypesItemModel* model_ = nullptr;
  FileTypesDelegate* delegate_ = nullptr;
  QString remembered_extension_;
};

}  // namespace quarvel
