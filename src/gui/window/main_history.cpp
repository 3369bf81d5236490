// The scan history from the window: every finished scan is stored (core/snapshot/
// scan_history.h) on a worker, the dialog lists the stored scans, and a scan opened from it
// loads like a file list, read-only (main_item_limits.cpp).
#include <QAction>
#include <QComboBox>
#include <QLabel>

#include "core/model/ntfs_files.h"
#include "core/views/format.h"
#include "gui/dialogs/scan_history_dialog.h"
#include "gui/session/scan_controller.h"
#include "gui/system/qt_text.h"
#include "gui/window/main_window.h"

namespace quarvel {

namespace {

// What storing one source gave.
struct HistoryWrite {
  std::string display;
  HistoryRecordOutcome outcome;
  std::string error;
  bool ok = true;
};

}  // namespace

ScanHistoryLimits TfrmQuarvelMain::HistoryLimitsOf(const TweakSettings& tweaks) {
  return {static_cast<uint32_t>(std::max(tweaks.history_scans_per_source, 0)),
          static_cast<uint64_t>(std::max(tweaks.history_size_limit_mb, 1)) << 20};
}

void TfrmQuarvelMain::RecordScanHistory() {
  ScanDriver& driver = session_->Scan().driver();
  // Only what was read from a disk now is a new scan: a cancelled scan lacks part of the tree,
  // a failed one has no result, and a scan loaded from the history, a snapshot or a file list
  // is already kept in a file (storing it again would fill the history with copies).
  if (history_limits_.scans_per_source == 0 || driver.cancelled() || !driver.errors().empty() ||
      scan_from_history_) {
    return;
  }
  // Positions among the loaded sources (what the job's lease hands over) of those to store.
  struct Stored {
    size_t loaded_index;
    TDiskSizeInfo disk;
    std::string display;
  };
  std::vector<Stored> stored;
  const bool drive_entry =
      SelectedKind() == kSourceKindDrive || SelectedKind() == kSourceKindNtfsDrive;
  size_t loaded_index = 0;
  for (size_t i = 0; i < driver.sources().size() && i < ds.size(); ++i) {
    const TNTFS_FILES* m = driver.sources()[i].get();
    if (m == nullptr) continue;
    const size_t at = loaded_index++;
    if (m->WasCSVFile || m->FSnapshotLoaded) continue;
    // A drive is named as the source list names it; anything else by its path.
    const bool single_drive = drive_entry && driver.sources().size() == 1;
    stored.push_back(
        {at, ds[i], single_drive ? cbDrive->currentText().toStdString() : ds[i].itempath});
  }
  if (stored.empty()) return;
  auto writes = std::make_shared<std::vector<HistoryWrite>>();
  const int64_t scanned_at = scan_started_ms_;
  session_->Read(
      [stored, writes, scanned_at, limits = history_limits_,
       history = ScanHistory(ScanHistory::DefaultFolder())](const LeasedRecords& records,
                                                            std::stop_token stop) mutable {
        for (const Stored& source : stored) {
          if (stop.stop_requested()) break;  // the window closes: what is written stays
          if (source.loaded_index >= records.Sources().size()) continue;
          HistoryWrite write;
          write.display = source.display;
          write.ok = history.Record({records.Sources()[source.loaded_index], source.disk},
                                    source.display, scanned_at, limits, write.outcome, write.error);
          writes->push_back(std::move(write));
        }
      },
      [this, writes] {
        for (const HistoryWrite& write : *writes) {
          const QString source = ToQString(write.display);
          if (!write.ok && !write.outcome.written) {
            ShowHistoryProblem(Tr("The scan of %1 could not be stored in the scan history: %2")
                                   .arg(source, ToQString(write.error)));
          } else if (!write.ok) {
            ShowHistoryProblem(Tr("The scan history could not remove an older scan: %1")
                                   .arg(ToQString(write.error)));
          } else if (write.outcome.too_large) {
            ShowHistoryProblem(
                Tr("The scan of %1 was not stored in the scan history: its snapshot (%2) is "
                   "larger than the history size limit (%3).")
                    .arg(source, ToQString(FormatSize(write.outcome.snapshot_bytes, size_format_)),
                         ToQString(FormatSize(history_limits_.total_bytes, size_format_))));
          }
        }
        emit historyRecorded();
      });
}

void TfrmQuarvelMain::ShowHistoryProblem(const QString& text) {
  lblStatusIcon->setVisible(true);
  lblStatus->setText(text + QStringLiteral("  ") + lblStatus->text());
  const QString tip = lblStatus->toolTip();
  lblStatus->setToolTip(tip.isEmpty() ? text : tip + QLatin1Char('\n') + text);
}

void TfrmQuarvelMain::actScanHistoryExecute() {
  TfrmScanHistory dialog(session_, ScanHistory::DefaultFolder(), size_format_, this);
  dialog.SetOpenHandler([this](const ScanHistoryEntry& entry) { OpenHistoryScan(entry); });
  if (history_compare_) {
    dialog.SetCompareHandler(history_compare_);
  } else if (session_->Loaded() && !ScanInProgress()) {
    // A stored scan is an earlier scan like any snapshot: the loaded one is compared with it.
    dialog.SetCompareHandler([this](const QString& path) { CompareWithEarlierScan(path); });
  }
  dialog.SetConfirm([this](const QString& question) {
    return MessageDlg(question, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
  });
  dialog.exec();
}

void TfrmQuarvelMain::OpenHistoryScan(const ScanHistoryEntry& entry) {
  if (ScanInProgress()) {
    MessageDlg(Tr("A scan is running. Open the stored scan once it has ended."),
               QMessageBox::Information, QMessageBox::Ok);
    return;
  }
  ScanSource source;
  source.kind = SourceKind::kCsvFile;
  source.path = entry.snapshot_path;
  source.display = source.path;
  // Shown under the file list entry, as a snapshot opened from a file is, named by the source
  // it was scanned from and when (the snapshot's own name says nothing).
  cbDrive->setCurrentIndex(cbDrive->findData(kSourceKindCsvFile));
  const QString shown =
      QString::fromUtf8(entry.info.display.empty() ? entry.info.source : entry.info.display);
  CurrentDrive = Tr("%1 (scan history, %2)")
                     .arg(shown, TfrmScanHistory::ScanDateText(entry.info.scanned_at_ms))
                     .toStdString();
  StartScan({source}, true);
}

}  // namespace quarvel
