// The file search list as a Qt item model over a loaded FileListResult: one top-level row per
// listed record, in the order the merge gave them, and, when duplicates are shown, one child
// row per other member of the record's duplicate group. Texts, values for the delegate and
// the highlighted names and paths.
//
// The rows point into the sources' records: Clear before those records are freed.
#pragma once

#include <QAbstractItemModel>
#include <QLocale>

#include "core/views/file_list.h"
#include "core/views/format.h"
#include "gui/system/date_time_text.h"

namespace quarvel {

class FileIconCache;

class FileListModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  // Values for the delegate besides the display texts.
  enum Role : int {
    kPercentRole = Qt::UserRole + 1,  // double: share of all sources, 0..100
    kDeletedRole,                     // bool: the record was deleted since the scan
    kHiddenRole,                      // bool: hidden attribute
    kCompressedRole,                  // bool: compressed attribute
    kDoNotCountRole,                  // bool: a further hard link, shown with its own sizes
    kRecordRole,                      // quintptr: the const TMFT_RECORD* shown
  };

  explicit FileListModel(QObject* parent = nullptr);

  // ---- Contents (each a model reset)
  void SetResult(FileListResult result);
  void Clear();
  const FileListResult& Result() const { return result_; }

  // ---- Presentation
  void SetSizeFormat(const SizeFormat& format);
  const SizeFormat& GetSizeFormat() const { return size_format_; }
  void SetLocale(const QLocale& locale);
  void SetIconCache(FileIconCache* icons) { icons_ = icons; }
  // The totals of all sources, the base of "Percent of Drive".
  void SetTotals(uint64_t size, uint64_t allocated);
  // The header's sort: "Percent of Drive" shares allocated sizes when sorted by Allocated.
  void SetSort(FileListSort sort);
  FileListSort Sort() const { return sort_; }
  // Whether duplicate groups show as child rows (and values in their two columns).
  void SetShowDuplicates(bool show);
  // "Match file name only": the Path column highlights only the name part.
  void SetMatchFileNameOnly(bool names_only);

  // The record of a row.
  const TMFT_RECORD* RecordAt(const QModelIndex& index) const;
  // The name (column 0) or path (column 6) with the search matches tagged; other columns
  // give their display text as literal tagged text.
  QString TaggedText(const QModelIndex& index, bool dark) const;

  // ---- QAbstractItemModel
  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // Column captions in the current language (call after a language change).
  void Retranslate();

 private:
  QString DisplayText(const TMFT_RECORD& r, int column) const;
  double PercentOf(const TMFT_RECORD& r) const;

  FileListResult result_;
  SizeFormat size_format_;
  DateTimeText date_text_;
  FileIconCache* icons_ = nullptr;
  uint64_t total_size_ = 0;
  uint64_t total_allocated_ = 0;
  FileListSort sort_;
  bool show_duplicates_ = false;
  bool names_only_ = false;
};

}  // namespace quarvel
