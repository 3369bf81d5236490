// The file types table as a Qt model: one row per extension (TExtNodeData), the seven
// columns by their core index, sorting through the core's comparison and header rules.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <functional>
#include <string_view>
#include <vector>

#include "core/treemap/treemap_types.h"
#include "core/views/file_types.h"
#include "core/views/format.h"

namespace quarvel {

// What the table asks the window about an extension key (".jpg", "" for no extension).
// Each member may be empty.
struct FileTypeLookup {
  // The type's description; empty while it is not known.
  FileTypeDescriber describe;
  // The type's icon; a null icon when there is none (yet).
  std::function<QIcon(std::u16string_view extension)> icon;
  // The extension's treemap colour, painted as the swatch.
  std::function<TColor(std::u16string_view extension)> color;
};

class FileTypesItemModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kColumnCount = 7;
  enum Role {
    kPercentRole = Qt::UserRole + 1,  // float: the row's Percent
    kSwatchColorRole,                 // uint: the extension's TColor, swatch column only
    kExtensionRole,                   // QString: the extension key
    kSortColumnRole,                  // bool: the cell is in the sort column
  };

  explicit FileTypesItemModel(QObject* parent = nullptr);

  void SetLookup(FileTypeLookup lookup);
  // Unit, decimals and separators of the size and percentage texts.
  void SetSizeFormat(const SizeFormat& format);

  // Replaces the rows and sorts them by the current sort.
  void SetRows(std::vector<TExtNodeData> rows);
  void Clear() { SetRows({}); }
  // The rows in display order (the file types export writes them in this order).
  const std::vector<TExtNodeData>& Rows() const { return rows_; }
  const TExtNodeData& Row(int row) const { return rows_[static_cast<size_t>(row)]; }
  // The row of an extension key, or -1.
  int RowOfExtension(std::u16string_view extension) const;

  FileTypeSort Sort() const { return sort_; }
  void SetSort(FileTypeSort sort);
  // A click on a column header: the core's header rule, then a re-sort when it changed.
  void HeaderClick(int column);

  // Forgets the descriptions taken so far and repaints descriptions, icons and swatches:
  // after the window resolved more types, changed the treemap colours or the language.
  void RefreshLookups();
  // New captions and texts after a language change.
  void Retranslate();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

 signals:
  // The sort column or direction changed (the view moves its indicator).
  void SortChanged(int column, bool descending);

 private:
  // The description shown in column 0, asked for once per row until RefreshLookups.
  const std::string& Description(size_t row) const;
  void Resort();

  FileTypeLookup lookup_;
  SizeFormat size_format_;
  FileTypeSort sort_;
  // Descriptions are filled on first display, so the rows are mutable behind data().
  mutable std::vector<TExtNodeData> rows_;
};

}  // namespace quarvel
