// The scan history dialog: the stored scans (core/snapshot/scan_history.h) with their source,
// date, totals and a mark for scans that could not read everything, newest first and sortable
// by any column. Open hands the chosen scan's snapshot to the window, which loads it like a
// file list; Compare with Current Scan hands it to the comparison (hidden while the window
// has none); Delete removes the scan after a question. The folder is read and changed on a
// worker of the window's session.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/snapshot/scan_history.h"
#include "core/views/format.h"
#include "gui/session/scan_session.h"

class QDialogButtonBox;
class QLabel;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTreeView;

namespace quarvel {

class TfrmScanHistory : public QDialog {
  Q_OBJECT

 public:
  using SnapshotHandler = std::function<void(const QString& snapshot_path)>;
  // Asks the user a yes/no question; true for yes.
  using Confirm = std::function<bool(const QString& question)>;

  TfrmScanHistory(std::shared_ptr<ScanSession> session, std::string folder,
                  const SizeFormat& format, QWidget* parent = nullptr);
  ~TfrmScanHistory() override;

  using EntryHandler = std::function<void(const ScanHistoryEntry& entry)>;
  // Called with the chosen scan; the dialog closes before it.
  void SetOpenHandler(EntryHandler handler) { open_ = std::move(handler); }
  // The date and time of a scan (milliseconds since 1970) as the list shows it.
  static QString ScanDateText(int64_t scanned_at_ms);
  // The Compare button shows only while a handler is set.
  void SetCompareHandler(SnapshotHandler handler);
  void SetConfirm(Confirm confirm) { confirm_ = std::move(confirm); }

  // The listing is shown (after the worker read it); emitted after every reading.
  bool Listed() const { return listed_; }
  // The stored scans as listed, newest first.
  const std::vector<ScanHistoryEntry>& Entries() const { return entries_; }
  // Selects the row of the entry with that id (tests, screenshots).
  void SelectEntry(const std::string& id);

  QTreeView* lvScans = nullptr;
  QLabel* lblSummary = nullptr;
  QPushButton* btnOpen = nullptr;
  QPushButton* btnCompare = nullptr;
  QPushButton* btnDelete = nullptr;
  QPushButton* btnClose = nullptr;

 signals:
  void listed();

 private:
  void Reload();
  void ShowEntries(std::vector<ScanHistoryEntry> entries, const QString& error);
  // The entry of the current row, null without one.
  const ScanHistoryEntry* Current() const;
  void UpdateButtons();
  void OpenCurrent();
  void CompareCurrent();
  void DeleteCurrent();

  std::shared_ptr<ScanSession> session_;
  ScanHistory history_;
  SizeFormat format_;
  EntryHandler open_;
  SnapshotHandler compare_;
  Confirm confirm_;
  QDialogButtonBox* buttons_ = nullptr;
  QStandardItemModel* model_ = nullptr;
  QSortFilterProxyModel* sorted_ = nullptr;
  std::vector<ScanHistoryEntry> entries_;
  ScanSession::Ticket job_ = 0;
  bool listed_ = false;
  QString last_error_;  // of a deletion, shown until the next one
};

}  // namespace quarvel
