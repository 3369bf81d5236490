// The File View's largest changes as a Qt item model: one row per changed file of a
// FileChangesResult, with the columns Name, Path, Size, Size Change and Change, sortable by
// any of them. A file gone since the earlier scan shows its earlier path and a size of 0.
//
// The rows point into the records of both scans: Clear before either is freed.
#pragma once

#include <QAbstractTableModel>

#include "core/views/file_changes.h"
#include "core/views/format.h"

namespace quarvel {

class FileChangesModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column : int { kName, kPath, kSize, kSizeChange, kChange, kColumnCount };
  enum Role : int {
    kRecordRole = Qt::UserRole + 1,  // quintptr: the const TMFT_RECORD* shown
    kRemovedRole,                    // bool: a file gone since the earlier scan
  };

  explicit FileChangesModel(QObject* parent = nullptr);

  // ---- Contents (each a model reset); the rows come in the result's order.
  void SetResult(FileChangesResult result);
  void Clear();
  const FileChangesResult& Result() const { return result_; }
  const FileChangeRow* RowAt(const QModelIndex& index) const;

  void SetSizeFormat(const SizeFormat& format);
  void Retranslate();

  // ---- QAbstractItemModel
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Names and paths in the order of their UTF-16 units, sizes and changes by value, the kind
  // by its word; ties keep the largest change first.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

 private:
  QString DisplayText(const FileChangeRow& row, int column) const;

  FileChangesResult result_;
  SizeFormat size_format_;
};

}  // namespace quarvel
