/*
 * Lists the stored scans of one history folder in a sortable table and lets the user open, compare
 * or delete one of them. Reading the folder and deleting from it run as jobs on the shared
 * session, and job_ holds the ticket of the single job that may be running. Each job's completion
 * clears job_ and calls back into the dialog. Every reading goes through ShowEntries, which
 * rebuilds entries_ and the model together. Each row keeps the index of its entry, so the actions
 * find the chosen scan through Current() whatever the sort order.
 */
#include "gui/dialogs/scan_history_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

#include "core/platform/date_time.h"
#include "gui/system/date_time_text.h"
#include "gui/system/qt_text.h"

namespace quarvel {

namespace {

enum Column { kColSource, kColScanned, kColSize, kColAllocated, kColFiles, kColFolders, kColGaps };
// The value a column sorts by, and the position of the row's entry in Entries().
constexpr int kSortRole = Qt::UserRole + 1;
constexpr int kEntryRole = Qt::UserRole + 2;

// Source bytes as text: a name that is not UTF-8 shows replacement marks, never the raw bytes.
QString SourceText(const HistoryEntryInfo& info) {
  // The display name wins when it is set; otherwise the raw source bytes are shown.
  return QString::fromUtf8(info.display.empty() ? info.source : info.display);
}

// Builds one read-only cell. The proxy sorts on the kSortRole value rather than the shown text, so
// "1.2 GB" sorts by its byte count and a date sorts by its milliseconds.
QStandardItem* Cell(const QString& text, const QVariant& sort_value,
                    Qt::Alignment alignment = Qt::AlignLeft) {
  auto* item = new QStandardItem(text);
  item->setData(sort_value, kSortRole);
  item->setTextAlignment(alignment | Qt::AlignVCenter);
  item->setEditable(false);
  return item;
}

// The accessible name drops the mnemonic marks, so "&Open" is read as "Open".
QPushButton* AddButton(QDialogButtonBox* box, const char* name, const QString& text,
                       QDialogButtonBox::ButtonRole role) {
  QPushButton* button = box->addButton(text, role);
  button->setObjectName(QString::fromLatin1(name));
  button->setAccessibleName(QString(text).remove(QLatin1Char('&')));
  return button;
}

}  // namespace

// Rounds toward minus infinity rather than toward zero, so the leftover milliseconds are never
// negative. For -1500 ms, seconds = -((1500 + 999) / 1000) = -2 and the leftover is -1500 + 2000 =
// 500 ms. For 1500 ms, seconds = 1 and the leftover is again 500 ms. The leftover is scaled by
// 1,000,000 into nanoseconds.
QString TfrmScanHistory::ScanDateText(int64_t scanned_at_ms) {
  const int64_t ms = scanned_at_ms;
  const int64_t seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  return DateTimeText()(DateTimeFromUnix(seconds, (ms - seconds * 1000) * 1000000));
}

TfrmScanHistory::TfrmScanHistory(std::shared_ptr<ScanSession> session, std::string folder,
                                 const SizeFormat& format, QWidget* parent)
    : QDialog(parent), session_(std::move(session)), history_(std::move(folder)), format_(format) {
  setObjectName(QStringLiteral("frmScanHistory"));
  setWindowTitle(Tr("Scan History"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  auto* layout = new QVBoxLayout(this);
  lblSummary = new QLabel(this);
  lblSummary->setObjectName(QStringLiteral("lblSummary"));
  lblSummary->setWordWrap(true);
  lblSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(lblSummary);

  // Seven columns, matching the Column enum and the labels below. Only the size and count columns
  // are right-aligned.
  model_ = new QStandardItemModel(0, 7, this);
  model_->setHorizontalHeaderLabels({Tr("Source"), Tr("Scanned"), Tr("Size"), Tr("Allocated"),
                                     Tr("Files"), Tr("Folders"), Tr("Complete")});
  for (int column = kColSize; column <= kColFolders; ++column) {
    model_->setHeaderData(column, Qt::Horizontal, int(Qt::AlignRight | Qt::AlignVCenter),
                          Qt::TextAlignmentRole);
  }
  // The view shows the proxy, not model_, so view rows differ from model rows once sorted.
  // Current() and SelectEntry therefore read the entry index stored in the cells instead of using
  // the row number.
  sorted_ = new QSortFilterProxyModel(this);
  sorted_->setSourceModel(model_);
  sorted_->setSortRole(kSortRole);
  sorted_->setSortCaseSensitivity(Qt::CaseInsensitive);
  lvScans = new QTreeView(this);
  lvScans->setObjectName(QStringLiteral("lvScans"));
  lvScans->setAccessibleName(Tr("Stored scans"));
  lvScans->setModel(sorted_);
  lvScans->setRootIsDecorated(false);
  lvScans->setUniformRowHeights(true);
  lvScans->setAllColumnsShowFocus(true);
  lvScans->setSelectionMode(QAbstractItemView::SingleSelection);
  lvScans->setSortingEnabled(true);
  // Descending on the scan time puts the newest scan first.
  lvScans->sortByColumn(kColScanned, Qt::DescendingOrder);
  lvScans->header()->setStretchLastSection(false);
  lvScans->header()->setSectionResizeMode(kColSource, QHeaderView::Stretch);
  lvScans->setMinimumSize(760, 260);
  layout->addWidget(lvScans, 1);

  auto* buttons = buttons_ = new QDialogButtonBox(this);
  btnOpen = AddButton(buttons, "btnOpen", Tr("&Open"), QDialogButtonBox::ActionRole);
  btnOpen->setDefault(true);
  // Joins the buttons once a comparison is set (the box shows every button it holds).
  btnCompare = new QPushButton(Tr("Compare with &Current Scan"), this);
  btnCompare->setObjectName(QStringLiteral("btnCompare"));
  btnCompare->setAccessibleName(QString(btnCompare->text()).remove(QLatin1Char('&')));
  btnCompare->setVisible(false);
  btnDelete = AddButton(buttons, "btnDelete", Tr("&Delete"), QDialogButtonBox::ActionRole);
  // The Close button has RejectRole, so a click emits the box's rejected signal, which is
  // connected to reject() below.
  btnClose = AddButton(buttons, "btnClose", Tr("Close"), QDialogButtonBox::RejectRole);
  layout->addWidget(buttons);
  connect(btnOpen, &QPushButton::clicked, this, &TfrmScanHistory::OpenCurrent);
  connect(btnCompare, &QPushButton::clicked, this, &TfrmScanHistory::CompareCurrent);
  connect(btnDelete, &QPushButton::clicked, this, &TfrmScanHistory::DeleteCurrent);
  connect(buttons, &QDialogButtonBox::rejected, this, &TfrmScanHistory::reject);
  connect(lvScans, &QTreeView::doubleClicked, this, &TfrmScanHistory::OpenCurrent);
  // Enabling follows the current row: with no row chosen, all three actions are disabled.
  connect(lvScans->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          &TfrmScanHistory::UpdateButtons);
  UpdateButtons();
  lblSummary->setText(Tr("Reading the scan history..."));
  lblSummary->setAccessibleName(lblSummary->text());
  // The table stays empty until the first Reload job completes and calls ShowEntries.
  Reload();
}

TfrmScanHistory::~TfrmScanHistory() {
  // A reading or deletion still running would report to a dialog that is gone.
  if (job_ != 0) session_->Stop(job_);
}

// An empty handler removes the button from the box and hides it. A set one adds it to the box.
void TfrmScanHistory::SetCompareHandler(SnapshotHandler handler) {
  compare_ = std::move(handler);
  if (compare_) {
    buttons_->addButton(btnCompare, QDialogButtonBox::ActionRole);
  } else {
    buttons_->removeButton(btnCompare);
    btnCompare->setVisible(false);
  }
  UpdateButtons();
}

// Only one job runs at a time: a reading already under way is stopped before the new one starts.
// The worker and the completion share result through the shared_ptr. A failed List leaves no
// entries and only its error text.
void TfrmScanHistory::Reload() {
  if (job_ != 0) session_->Stop(job_);
  auto result = std::make_shared<std::pair<std::vector<ScanHistoryEntry>, std::string>>();
  job_ = session_->Run(
      [history = history_, result](std::stop_token) {
        if (!history.List(result->first, result->second)) result->first.clear();
      },
      [this, result] {
        job_ = 0;
        ShowEntries(std::move(result->first), ToQString(result->second));
      });
}

// The id of the current row is taken before entries_ is replaced, so the same scan can be selected
// again after the rebuild.
void TfrmScanHistory::ShowEntries(std::vector<ScanHistoryEntry> entries, const QString& error) {
  const std::string current_id = Current() != nullptr ? Current()->id : std::string();
  entries_ = std::move(entries);
  model_->removeRows(0, model_->rowCount());
  const QIcon warning = style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this);
  uint64_t stored = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const ScanHistoryEntry& entry = entries_[i];
    const HistoryEntryInfo& info = entry.info;
    stored += entry.stored_bytes;
    // Totals of a scan that could not read everything are lower bounds.
    const QString at_least = info.has_gaps ? QStringLiteral("≥ ") : QString();
    const auto right = Qt::AlignRight;
    QList<QStandardItem*> row{
        Cell(SourceText(info), SourceText(info)),
        Cell(ScanDateText(info.scanned_at_ms), QVariant::fromValue<qlonglong>(info.scanned_at_ms)),
        Cell(at_least + ToQString(FormatSize(info.size, format_)),
             QVariant::fromValue<qulonglong>(info.size), right),
        Cell(at_least + ToQString(FormatSize(info.allocated, format_)),
             QVariant::fromValue<qulonglong>(info.allocated), right),
        Cell(at_least + ToQString(FormatCount(static_cast<int64_t>(info.files), format_.number)),
             QVariant::fromValue<qulonglong>(info.files), right),
        Cell(at_least + ToQString(FormatCount(static_cast<int64_t>(info.folders), format_.number)),
             QVariant::fromValue<qulonglong>(info.folders), right),
        Cell(info.has_gaps ? Tr("No") : Tr("Yes"), info.has_gaps ? 0 : 1)};
    // The tooltip always shows the raw source, even when a display name is shown in the cell.
    row[kColSource]->setToolTip(QString::fromUtf8(info.source));
    // The entry index is stored on the source cell only. Current() and SelectEntry read it from
    // that column of whichever row they look at.
    row[kColSource]->setData(static_cast<qulonglong>(i), kEntryRole);
    if (info.has_gaps) {
      row[kColGaps]->setIcon(warning);
      row[kColGaps]->setToolTip(
          Tr("The scan could not read everything; its totals are lower bounds."));
    }
    model_->appendRow(row);
  }
  for (int column = kColScanned; column <= kColGaps; ++column) {
    lvScans->resizeColumnToContents(column);
  }
  // The source column stretches, but it is kept at least 220 pixels wide after the other columns
  // fit their contents.
  lvScans->setColumnWidth(kColSource, std::max(lvScans->columnWidth(kColSource), 220));
  QString summary;
  if (!error.isEmpty()) {
    summary = Tr("The scan history cannot be read: %1").arg(error);
  } else if (entries_.empty()) {
    summary = Tr("No scans are stored yet. Every finished scan of a folder or drive is kept here.");
  } else {
    summary =
        Tr("Stored scans: %1, together %2, in %3")
            .arg(ToQString(FormatCount(static_cast<int64_t>(entries_.size()), format_.number)),
                 ToQString(FormatSize(stored, format_)), QString::fromUtf8(history_.Folder()));
  }
  // A deletion error from DeleteCurrent is shown above whichever summary the reading produced.
  if (!last_error_.isEmpty()) summary = last_error_ + QLatin1Char('\n') + summary;
  lblSummary->setText(summary);
  lblSummary->setAccessibleName(summary);
  if (!current_id.empty()) SelectEntry(current_id);
  // When the previous scan is gone, or nothing was chosen before, the first row in sorted order
  // becomes current.
  if (!lvScans->currentIndex().isValid() && sorted_->rowCount() > 0) {
    lvScans->setCurrentIndex(sorted_->index(0, 0));
  }
  UpdateButtons();
  listed_ = true;
  emit listed();
}

const ScanHistoryEntry* TfrmScanHistory::Current() const {
  const QModelIndex index = lvScans->currentIndex();
  if (!index.isValid()) return nullptr;
  // The index is read from the source column of the same proxy row. A missing value or one outside
  // entries_ gives null instead of a stale entry.
  const QVariant at = sorted_->index(index.row(), kColSource).data(kEntryRole);
  const size_t i = at.toULongLong();
  return at.isValid() && i < entries_.size() ? &entries_[i] : nullptr;
}

void TfrmScanHistory::SelectEntry(const std::string& id) {
  for (int row = 0; row < sorted_->rowCount(); ++row) {
    const size_t i = sorted_->index(row, kColSource).data(kEntryRole).toULongLong();
    if (i < entries_.size() && entries_[i].id == id) {
      lvScans->setCurrentIndex(sorted_->index(row, 0));
      return;
    }
  }
}

void TfrmScanHistory::UpdateButtons() {
  // All actions stay disabled while a reading or deletion runs, so no second job can start and no
  // entry can be used while entries_ is about to change.
  const bool chosen = Current() != nullptr && job_ == 0;
  btnOpen->setEnabled(chosen);
  btnCompare->setEnabled(chosen);
  btnDelete->setEnabled(chosen);
}

void TfrmScanHistory::OpenCurrent() {
  const ScanHistoryEntry* entry = Current();
  if (entry == nullptr || !open_) return;
  // A copy is taken before accept(), so open_ receives a value held here rather than a pointer
  // into entries_.
  const ScanHistoryEntry chosen = *entry;
  accept();
  open_(chosen);
}

void TfrmScanHistory::CompareCurrent() {
  const ScanHistoryEntry* entry = Current();
  if (entry == nullptr || !compare_) return;
  // The stored path bytes are turned into a QString with Qt's file-name decoding.
  const QString path = QFile::decodeName(QByteArray::fromStdString(entry->snapshot_path));
  accept();
  compare_(path);
}

void TfrmScanHistory::DeleteCurrent() {
  const ScanHistoryEntry* entry = Current();
  if (entry == nullptr || job_ != 0) return;
  const QString question =
      Tr("Delete the stored scan of %1 from %2?")
          .arg(SourceText(entry->info), ScanDateText(entry->info.scanned_at_ms));
  // Without a confirm callback nothing is ever deleted.
  if (!confirm_ || !confirm_(question)) return;
  auto error = std::make_shared<std::string>();
  last_error_.clear();
  // After the deletion the completion reloads the list. Any error is kept in last_error_, which
  // ShowEntries puts above the summary until the next deletion clears it.
  job_ = session_->Run(
      [history = history_, id = entry->id, error](std::stop_token) mutable {
        history.Delete(id, *error);
      },
      [this, error] {
        job_ = 0;
        if (!error->empty()) {
          last_error_ = Tr("The stored scan could not be deleted: %1").arg(ToQString(*error));
        }
        Reload();
      });
  // job_ is now set, so this disables the buttons until the deletion and its reload have finished.
  UpdateButtons();
}

}  // namespace quarvel
