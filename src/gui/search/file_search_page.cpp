/*
 * Builds the File View page: a search panel whose controls form a FileListQuery, above a stack of
 * two lists. One shows the largest files (FileListModel); the other shows the largest changes
 * (FileChangesModel) while an earlier scan is set and "Largest Changes" is checked. Every option
 * change passes through edFileSearchChange to timFilter, whose tick either cancels a running load
 * or starts a new one. Loads run on the ScanSession as jobs writing into a shared job object, and
 * a finish callback hands the result to its model only if that job is still the current one. Three
 * status labels show the selection's sums, the hovered path and the totals; settings keep the
 * column layout, options, sort and search history.
 */
#include "gui/search/file_search_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <string>

#include "core/app/settings.h"
#include "core/model/ntfs_files.h"
#include "core/sources/earlier_scan.h"
#include "core/views/file_changes.h"
#include "gui/search/file_changes_model.h"
#include "gui/search/file_list_delegate.h"
#include "gui/search/file_list_model.h"
#include "gui/search/filter_history_edit.h"
#include "gui/session/scan_session.h"
#include "gui/system/date_time_text.h"
#include "gui/system/qt_text.h"
#include "gui/system/result_tree_view.h"

namespace quarvel {

namespace {

// The quiet time after the last change before a reload; timFilterTimer also restores it after
// HeaderClicked shortened it.
constexpr int kFilterDelayMs = 500;
// The entries of "Max files to display:"; the first (no limit) carries 0.
constexpr int64_t kMaxFilesEntries[] = {0, 100, 1000, 10000, 100000};
// Chosen when no setting exists, and the fallback for a stored number that no entry offers.
constexpr int64_t kDefaultMaxFiles = 1000;
constexpr const char* kDupMethods[] = {N_("Don't locate duplicates"), N_("Locate by Name, Size"),
                                       N_("Locate by Name, Size, Date")};
// Design widths and display positions of the columns, by index.
constexpr int kColumnWidths[kFileListColumnCount] = {220, 110, 100, 140, 68, 100, 480, 80, 100};
// Indexed by logical column, giving its display position: Path (6) shows second at position 1,
// Attributes (4) last at position 8.
constexpr int kColumnPositions[kFileListColumnCount] = {0, 2, 3, 5, 8, 4, 1, 6, 7};
// Prefix of the keys for column width and position, e.g. "filescol_v20width" and "filescol_v20pos"
// for column 0.
constexpr char kColumnPrefix[] = "filescol_v2";
// Design widths of the columns of the largest changes, by index.
constexpr int kChangesColumnWidths[FileChangesModel::kColumnCount] = {200, 360, 100, 110, 90};
// Settings key of the stored sort column; only Size or Allocated is ever written there.
constexpr char kSortColumnKey[] = "vstfiles_header_SortColumn";

// The explicit length hands the converter the std::string's exact byte count.
QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// Shared by the worker and the page: the page may set cancel while the worker reads it, hence the
// atomic, and FinishLoad reads result once the job has run.
struct FileSearchPage::LoadJob {
  FileListQuery query;
  std::atomic<bool> cancel{false};
  FileListResult result;
};

// Like LoadJob, plus what the changes load reads. It takes its own copy of the sources, so
// SetSources replacing sources_ does not change the list a running job walks.
struct FileSearchPage::ChangesJob {
  FileListQuery query;
  std::shared_ptr<const EarlierScan> earlier;  // kept alive while the job reads it
  std::vector<const TNTFS_FILES*> sources;
  std::atomic<bool> cancel{false};
  FileChangesResult result;
};

FileSearchPage::FileSearchPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FileSearchPage"));
  // Figures use the user's number format until SetSizeFormat gives another.
  size_format_.number = NumberFormat::User();
  BuildControls();
  timFilter.setParent(this);
  timFilter.setObjectName(QStringLiteral("timFilter"));
  // The timer repeats: each tick either cancels a running load and waits for the next tick, or
  // stops itself and starts the load.
  timFilter.setInterval(kFilterDelayMs);
  connect(&timFilter, &QTimer::timeout, this, &FileSearchPage::timFilterTimer);
  // Texts, duplicate columns and the sort indicator are set once before the first show.
  Retranslate();
  UpdateDupColumns();
  ShowSort();
}

FileSearchPage::~FileSearchPage() {
  // The controls outlive this object's members while the widget base tears them down (the
  // search box commits its text on losing the focus): they must not reach the page anymore.
  for (QObject* child : findChildren<QObject*>())
    QObject::disconnect(child, nullptr, this, nullptr);
  // Stopping clears the current job pointers, so a finish callback that still arrives finds its
  // job no longer current and does nothing.
  StopWorker();
  StopChanges();
}

void FileSearchPage::BuildControls() {
  panSearch = new QWidget(this);
  panSearch->setObjectName(QStringLiteral("panSearch"));
  edFileSearch = new FilterHistoryEdit(panSearch);
  edFileSearch->setObjectName(QStringLiteral("edFileSearch"));
  btnClear = new QPushButton(panSearch);
  btnClear->setObjectName(QStringLiteral("btnClear"));
  rbMatchFilename = new QRadioButton(panSearch);
  rbMatchFilename->setObjectName(QStringLiteral("rbMatchFilename"));
  rbMatchPath = new QRadioButton(panSearch);
  rbMatchPath->setObjectName(QStringLiteral("rbMatchPath"));
  // Matching the whole path is the default, as LoadSettings also assumes.
  rbMatchPath->setChecked(true);
  lblMaxFilesToDisplay = new QLabel(panSearch);
  lblMaxFilesToDisplay->setObjectName(QStringLiteral("lblMaxFilesToDisplay"));
  cbMaxFiles = new QComboBox(panSearch);
  cbMaxFiles->setObjectName(QStringLiteral("cbMaxFiles"));
  // Each entry keeps its count as item data; Retranslate writes the texts from it.
  for (int64_t entry : kMaxFilesEntries) cbMaxFiles->addItem(QString(), QVariant::fromValue(entry));
  cbMaxFiles->setCurrentIndex(cbMaxFiles->findData(QVariant::fromValue(kDefaultMaxFiles)));
  lblMaxFilesToDisplay->setBuddy(cbMaxFiles);
  cbShowFolders = new QCheckBox(panSearch);
  cbShowFolders->setObjectName(QStringLiteral("cbShowFolders"));
  lblFindDups = new QLabel(panSearch);
  lblFindDups->setObjectName(QStringLiteral("lblFindDups"));
  cbDups = new QComboBox(panSearch);
  cbDups->setObjectName(QStringLiteral("cbDups"));
  // Empty items until Retranslate names them; the index is the duplicate method, 0 meaning none.
  for (size_t i = 0; i < std::size(kDupMethods); ++i) cbDups->addItem(QString());
  // Method 1 is the default, the same LoadSettings uses when no setting exists.
  cbDups->setCurrentIndex(1);
  lblFindDups->setBuddy(cbDups);
  cbDupsOnly = new QCheckBox(panSearch);
  cbDupsOnly->setObjectName(QStringLiteral("cbDupsOnly"));
  cbLargestChanges = new QCheckBox(panSearch);
  cbLargestChanges->setObjectName(QStringLiteral("cbLargestChanges"));
  cbLargestChanges->setVisible(false);  // shown while there is a comparison

  auto* search_row = new QHBoxLayout();
  search_row->addWidget(edFileSearch, 1);
  search_row->addWidget(btnClear);
  search_row->addWidget(rbMatchFilename);
  search_row->addWidget(rbMatchPath);
  auto* options_row = new QHBoxLayout();
  options_row->addWidget(lblMaxFilesToDisplay);
  options_row->addWidget(cbMaxFiles);
  options_row->addSpacing(8);
  options_row->addWidget(cbShowFolders);
  options_row->addSpacing(8);
  options_row->addWidget(lblFindDups);
  options_row->addWidget(cbDups);
  options_row->addWidget(cbDupsOnly);
  options_row->addSpacing(8);
  options_row->addWidget(cbLargestChanges);
  options_row->addStretch(1);
  auto* search_layout = new QVBoxLayout(panSearch);
  search_layout->setContentsMargins(0, 0, 0, 0);
  search_layout->addLayout(search_row);
  search_layout->addLayout(options_row);

  model_ = new FileListModel(this);
  delegate_ = new FileListDelegate(this);
  vstFiles = NewList(QStringLiteral("vstFiles"), model_);
  vstFiles->setItemDelegate(delegate_);
  QHeaderView* header = vstFiles->header();
  header->setSectionsMovable(true);
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(true);
  header->setStretchLastSection(false);
  // Design widths first; FitDefaultColumnWidths may only widen them.
  for (int i = 0; i < kFileListColumnCount; ++i) header->resizeSection(i, kColumnWidths[i]);
  FitDefaultColumnWidths();
  // Design positions, placed from the first display position on.
  for (int position = 0; position < kFileListColumnCount; ++position) {
    // Finds the logical column whose design position is `position`; position 1 finds column 6,
    // Path.
    const int logical = static_cast<int>(
        std::find(std::begin(kColumnPositions), std::end(kColumnPositions), position) -
        std::begin(kColumnPositions));
    // Placing in rising order means each move leaves the columns already placed at lower positions
    // where they are.
    header->moveSection(header->visualIndex(logical), position);
  }

  changes_model_ = new FileChangesModel(this);
  vstChanges = NewList(QStringLiteral("vstChanges"), changes_model_);
  vstChanges->setRootIsDecorated(false);
  QHeaderView* changes_header = vstChanges->header();
  changes_header->setSectionsClickable(true);
  changes_header->setSortIndicatorShown(false);  // until a column is chosen
  changes_header->setStretchLastSection(false);
  for (int i = 0; i < FileChangesModel::kColumnCount; ++i) {
    changes_header->resizeSection(i, kChangesColumnWidths[i]);
  }
  lists_stack_ = new QStackedWidget(this);
  lists_stack_->addWidget(vstFiles);
  lists_stack_->addWidget(vstChanges);

  auto* status_row = new QHBoxLayout();
  // The three labels share the row 450:400:450, each at least a quarter of its share wide (112,
  // 100 and 112 pixels).
  const int status_widths[3] = {450, 400, 450};
  for (int i = 0; i < 3; ++i) {
    // sbFiles[0] holds the selection summary, [1] the hovered path and [2] the totals or the
    // loading text.
    sbFiles[i] = new QLabel(this);
    sbFiles[i]->setObjectName(QStringLiteral("sbFiles%1").arg(i));
    sbFiles[i]->setMinimumWidth(status_widths[i] / 4);
    status_row->addWidget(sbFiles[i], status_widths[i]);
  }

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 0);
  layout->addWidget(panSearch);
  layout->addWidget(lists_stack_, 1);
  layout->addLayout(status_row);
  setTabOrder(edFileSearch, btnClear);
  setTabOrder(btnClear, rbMatchFilename);
  setTabOrder(rbMatchFilename, rbMatchPath);
  setTabOrder(rbMatchPath, cbMaxFiles);
  setTabOrder(cbMaxFiles, cbShowFolders);
  setTabOrder(cbShowFolders, cbDups);
  setTabOrder(cbDups, cbDupsOnly);
  setTabOrder(cbDupsOnly, cbLargestChanges);
  setTabOrder(cbLargestChanges, vstFiles);

  // Every option change only arms the timer through edFileSearchChange; the load itself waits for
  // the tick.
  connect(edFileSearch, &QComboBox::editTextChanged, this, &FileSearchPage::edFileSearchChange);
  for (QRadioButton* radio : {rbMatchFilename, rbMatchPath}) {
    // Checking one radio button toggles both; only the one turning on passes, so one switch
    // triggers once.
    connect(radio, &QRadioButton::toggled, this, [this](bool on) {
      if (on) edFileSearchChange();
    });
  }
  connect(cbMaxFiles, &QComboBox::currentIndexChanged, this, &FileSearchPage::edFileSearchChange);
  connect(cbShowFolders, &QCheckBox::toggled, this, &FileSearchPage::edFileSearchChange);
  connect(cbDupsOnly, &QCheckBox::toggled, this, &FileSearchPage::edFileSearchChange);
  // A change of duplicate method first clears the list and updates the duplicate columns before
  // arming the timer.
  connect(cbDups, &QComboBox::currentIndexChanged, this, &FileSearchPage::cbDupsChange);
  connect(btnClear, &QPushButton::clicked, this, [this] {
    edFileSearch->SetText(QString());
    edFileSearch->setFocus();
  });
  connect(header, &QHeaderView::sectionClicked, this, &FileSearchPage::HeaderClicked);
  connect(cbLargestChanges, &QCheckBox::toggled, this, &FileSearchPage::SetShowChanges);
  connect(changes_header, &QHeaderView::sectionClicked, this,
          &FileSearchPage::ChangesHeaderClicked);
  connect(vstChanges->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &FileSearchPage::UpdateSelectionSummary);
  // Hovering over a change shows its record's path in the status and to the window.
  connect(vstChanges, &QTreeView::entered, this, [this](const QModelIndex& index) {
    const FileChangeRow* row = changes_model_->RowAt(index);
    const QString path = row ? ToQString(GetRecordPath(row->record)) : QString();
    sbFiles[1]->setText(path);
    emit hotPathChanged(path);
  });
  connect(vstChanges, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
    const FileChangeRow* row = changes_model_->RowAt(index);
    // A removed file is not opened; every other change opens its record.
    if (row != nullptr && row->change.kind != ChangeKind::kRemoved) emit openRequested(row->record);
  });
  connect(vstFiles->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &FileSearchPage::UpdateSelectionSummary);
  connect(vstFiles, &QTreeView::entered, this, [this](const QModelIndex& index) {
    const TMFT_RECORD* r = model_->RecordAt(index);
    const QString path = r ? ToQString(GetRecordPath(r)) : QString();
    sbFiles[1]->setText(path);
    emit hotPathChanged(path);
  });
  connect(vstFiles, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
    if (const TMFT_RECORD* r = model_->RecordAt(index)) emit openRequested(r);
  });
  for (ResultTreeView* list : {vstFiles, vstChanges}) {
    // One handler serves both lists; it acts on whichever list asked.
    connect(list, &QTreeView::customContextMenuRequested, this, [this, list](const QPoint& pos) {
      const QModelIndex index = list->indexAt(pos);
      if (!index.isValid()) return;
      // A right-click on an unselected row first makes that row the whole selection, so the menu
      // acts on what was clicked; a click inside the selection keeps it.
      if (!list->selectionModel()->isRowSelected(index.row(), index.parent())) {
        list->selectionModel()->select(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // NoUpdate moves the current row without changing the selection just made.
        list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
      }
      // The window is given global coordinates for placing its menu.
      emit contextMenuRequested(list->viewport()->mapToGlobal(pos));
    });
  }
}

ResultTreeView* FileSearchPage::NewList(const QString& name, QAbstractItemModel* model) {
  auto* list = new ResultTreeView(this);
  list->setObjectName(name);
  list->setModel(model);
  // Uniform rows let the view size all rows from one instead of measuring each.
  list->setUniformRowHeights(true);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setMouseTracking(true);
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  list->setAllColumnsShowFocus(true);
  list->installEventFilter(this);  // keys typed into the list go to the search box
  // The viewport is watched for the pointer leaving, which clears the hovered path.
  list->viewport()->installEventFilter(this);
  return list;
}

void FileSearchPage::Retranslate() {
  btnClear->setText(Tr("Clear"));
  rbMatchFilename->setText(Tr("Match file name only"));
  rbMatchFilename->setToolTip(Tr("(Fast)"));
  rbMatchPath->setText(Tr("Match entire path"));
  rbMatchPath->setToolTip(Tr("(Warning: can be slow!)"));
  lblMaxFilesToDisplay->setText(Tr("Max files to display:"));
  cbMaxFiles->setToolTip(Tr("(Selecting ALL can be very slow!)"));
  // Counts use the user's number format; the entry holding 0 reads "ALL".
  const NumberFormat number = NumberFormat::User();
  for (int i = 0; i < cbMaxFiles->count(); ++i) {
    const int64_t entry = cbMaxFiles->itemData(i).toLongLong();
    cbMaxFiles->setItemText(i, entry == 0 ? Tr("ALL") : FromUtf8(FormatCount(entry, number)));
  }
  cbShowFolders->setText(Tr("Folders"));
  lblFindDups->setText(Tr("Duplicate Files:"));
  for (int i = 0; i < cbDups->count(); ++i) cbDups->setItemText(i, Tr(kDupMethods[i]));
  cbDupsOnly->setText(Tr("Duplicates only"));
  cbLargestChanges->setText(Tr("Largest Changes"));
  edFileSearch->Retranslate();
  // Accessible names: the captions, for controls that show none themselves.
  edFileSearch->setAccessibleName(Tr("Search"));
  // Accessible names copy the labels' texts just set above, so they follow the language too.
  cbMaxFiles->setAccessibleName(lblMaxFilesToDisplay->text());
  cbDups->setAccessibleName(lblFindDups->text());
  vstFiles->setAccessibleName(Tr("File View"));
  vstChanges->setAccessibleName(Tr("Largest Changes"));
  model_->Retranslate();
  changes_model_->Retranslate();
  // While a load runs, sbFiles[2] keeps its loading text.
  if (!busy_) sbFiles[2]->setText(TotalsText());
  UpdateSelectionSummary();
}

void FileSearchPage::changeEvent(QEvent* event) {
  // The delegate takes its colours from the palette, so both lists repaint when it changes.
  if (event->type() == QEvent::PaletteChange) {
    vstFiles->viewport()->update();
    vstChanges->viewport()->update();
  }
  QWidget::changeEvent(event);
}

// ---- The window's calls

void FileSearchPage::SetSources(std::vector<TNTFS_FILES*> sources) {
  // The running load reads the old sources' lists; it stops before they are replaced.
  StopWorker();
  sources_ = std::move(sources);
  // Totals sum each source's root folder sizes; a null source or one without a root adds nothing.
  total_size_ = total_allocated_ = 0;
  for (TNTFS_FILES* source : sources_) {
    if (source != nullptr && source->MFTRoot != nullptr) {
      total_size_ += source->MFTRoot->SubFoldersTotSize();
      total_allocated_ += source->MFTRoot->SubFoldersTotSizeAlloc();
    }
  }
  // A fresh lists object; a job that still holds the old one keeps it alive through its own shared
  // pointer.
  lists_ = std::make_shared<SortedRecordLists>();
  lists_->Reset(sources_);
  // New sources have no duplicates located yet, so the next load with a method locates them.
  located_dup_method_ = 0;
  model_->SetTotals(total_size_, total_allocated_);
  model_->Clear();
  got_100_files_ = false;
  StopChanges();
  changes_model_->Clear();
  changes_loaded_ = false;
  // Only an active page loads at once; otherwise Activate loads on the next show.
  if (active_) ShowingChanges() ? LoadChanges() : LoadFileList();
}

void FileSearchPage::Clear() {
  StopWorker();
  // A pending reload is dropped, as there is nothing left to load from.
  timFilter.stop();
  sources_.clear();
  lists_.reset();
  model_->Clear();
  got_100_files_ = false;
  StopChanges();
  changes_model_->Clear();
  changes_loaded_ = false;
  sbFiles[1]->clear();
  sbFiles[2]->clear();
  // An empty text tells the window there are no totals to show.
  emit totalsChanged(QString());
  UpdateSelectionSummary();
}

void FileSearchPage::Activate() {
  active_ = true;
  if (ShowingChanges()) {
    // Loading is lazy: only once per set of sources, and not while a load already runs.
    if (!changes_loaded_ && !changes_busy_) LoadChanges();
  } else if (!got_100_files_ && !busy_) {
    LoadFileList();
  }
  edFileSearch->setFocus();
}

void FileSearchPage::SetSizeFormat(const SizeFormat& format) {
  size_format_ = format;
  model_->SetSizeFormat(format);
  changes_model_->SetSizeFormat(format);
  // While busy the loading text stays; the totals follow when the load ends.
  if (!Busy()) sbFiles[2]->setText(TotalsText());
  vstFiles->viewport()->update();
}

void FileSearchPage::SetIconCache(FileIconCache* icons) {
  model_->SetIconCache(icons);
}

// ---- Search trigger and loading

FileListQuery FileSearchPage::CurrentQuery() const {
  FileListQuery query;
  query.search_text = ToU16(edFileSearch->Text());
  query.match_path = rbMatchPath->isChecked();
  query.max_files = cbMaxFiles->currentData().toLongLong();
  query.show_folders = cbShowFolders->isChecked();
  // With no current item the method is 0, no duplicates.
  query.dup_method = std::max(0, cbDups->currentIndex());
  // "Duplicates only" counts only while enabled, that is while a method is chosen and the largest
  // files show.
  query.dups_only = cbDupsOnly->isChecked() && cbDupsOnly->isEnabled();
  query.sort = sort_;
  return query;
}

void FileSearchPage::edFileSearchChange() {
  // Control updates made by LoadSettings trigger no reload.
  if (restoring_) return;
  if (ShowingChanges()) {
    // The timer is armed only once a load has run or is running; before that Activate makes the
    // first load with whatever the controls then say.
    if (panSearch->isEnabled() && (changes_loaded_ || changes_busy_)) timFilter.start();
    return;
  }
  // A change during the first load of these sources also reloads once it has ended.
  if (panSearch->isEnabled() && (got_100_files_ || busy_)) timFilter.start();
}

void FileSearchPage::cbDupsChange() {
  if (restoring_) return;
  // The rows are dropped at once, as their duplicate columns and children no longer match the
  // method.
  model_->Clear();
  UpdateDupColumns();
  edFileSearchChange();
}

void FileSearchPage::timFilterTimer() {
  // Nothing to reload without sources (a load that was cancelled before the first list was
  // shown still has to be replaced, so this does not wait for a loaded list).
  if (sources_.empty()) {
    timFilter.stop();
    return;
  }
  if (ShowingChanges()) {
    if (changes_busy_) {
      // The timer keeps running, so the next tick tries again once the cancelled job has finished.
      if (changes_job_) changes_job_->cancel = true;
      return;
    }
    timFilter.stop();
    // Restores the normal delay in case HeaderClicked shortened it.
    timFilter.setInterval(kFilterDelayMs);
    LoadChanges();
    return;
  }
  if (busy_) {
    // Ask the running load to stop; the next tick starts the new one.
    if (job_) job_->cancel = true;
    return;
  }
  timFilter.stop();
  timFilter.setInterval(kFilterDelayMs);
  LoadFileList();
}

void FileSearchPage::HeaderClicked(int column) {
  // FileListHeaderClick derives the new sort from the old one and the clicked column.
  sort_ = FileListHeaderClick(sort_, column);
  ShowSort();
  // The top N depend on the order: load them anew at once.
  if (got_100_files_ || busy_) {
    // A 1 ms interval starts the reload on the next tick instead of after the typing delay;
    // timFilterTimer sets the delay back.
    timFilter.setInterval(1);
    timFilter.start();
  }
}

void FileSearchPage::FitDefaultColumnWidths() {
  // The design widths are the least; captions and the widest figures are measured, and the
  // dates too, as their format is the locale's.
  const int date = DateTimeText().WidestText(QFontMetrics(vstFiles->font()));
  // The widest size sample, with parentheses as a further hard link shows it.
  const QStringList size = {QStringLiteral("(1,023.9 MB)")};
  for (int column = 0; column < kFileListColumnCount; ++column) {
    QStringList samples;
    if (column == kFlColSize || column == kFlColAllocated || column == kFlColDupSize) {
      samples = size;
    }
    // Modified gets at least the widest date plus 14 pixels: a 120-pixel date gives max(140, 134)
    // = 140.
    const int least = column == kFlColModified ? std::max(kColumnWidths[column], date + 14)
                                               : kColumnWidths[column];
    vstFiles->FitColumnWidth(column, samples, least);
  }
}

void FileSearchPage::SetSort(const FileListSort& sort) {
  sort_ = sort;
  ShowSort();
}

void FileSearchPage::ShowSort() {
  vstFiles->header()->setSortIndicator(sort_.column,
                                       sort_.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
  // The delegate shades the sort column's cells.
  delegate_->SetSortColumn(sort_.column);
  vstFiles->viewport()->update();
}

void FileSearchPage::UpdateDupColumns() {
  // Index 0 is "Don't locate duplicates".
  const bool dups = cbDups->currentIndex() > 0;
  cbDupsOnly->setEnabled(dups);
  vstFiles->setColumnHidden(kFlColDupCount, !dups);
  vstFiles->setColumnHidden(kFlColDupSize, !dups);
  // Expanders show only while duplicates can have child rows.
  vstFiles->setRootIsDecorated(dups);
  model_->SetShowDuplicates(dups);
}

void FileSearchPage::LoadFileList() {
  // Nothing to load without sources or lists, and only one load at a time.
  if (sources_.empty() || !lists_ || busy_) return;
  auto job = std::make_shared<LoadJob>();
  job->query = CurrentQuery();
  job_ = job;
  busy_ = true;
  emit busyChanged(true);
  // Locating duplicates can take long on a large result: say so while it runs.
  const bool locates = job->query.dup_method > 0 && job->query.dup_method != located_dup_method_;
  const QString loading = locates ? lblFindDups->text() + QLatin1Char(' ') + cbDups->currentText() +
                                        QStringLiteral("...")
                                  : Tr("正在加载文件列表...");
  sbFiles[2]->setText(loading);
  emit totalsChanged(loading);
  // The old rows are dropped before the job reorders the lists they came from.
  model_->Clear();
  // A copy of the pointer keeps these lists alive for the job even if SetSources replaces lists_.
  std::shared_ptr<SortedRecordLists> lists = lists_;
  if (session_ == nullptr) session_ = std::make_shared<ScanSession>();
  // A load groups duplicates in the records and reorders the sources' file lists: a Write
  // job, alone with the records (the views only read names and sizes meanwhile).
  ticket_ = session_->Write(
      [job, lists](const LeasedRecords&, std::stop_token stop) {
        // A stop of the session also raises the job's own cancel flag, which LoadFileList checks.
        std::stop_callback cancel(stop, [job] { job->cancel = true; });
        job->result = quarvel::LoadFileList(*lists, job->query, job->cancel);
      },
      [this, job] { FinishLoad(job); });
}

void FileSearchPage::FinishLoad(const std::shared_ptr<LoadJob>& job) {
  if (job != job_) return;  // stopped by Clear or SetSources meanwhile
  job_.reset();
  busy_ = false;
  // A cancelled load leaves the model empty and got_100_files_ as it was, so a pending tick or
  // Activate loads again.
  const bool complete = !job->result.cancelled;
  if (complete) {
    // Sort, match mode and duplicate display come from the job's query rather than from the
    // controls, which may have changed during the load.
    model_->SetSort(job->query.sort);
    model_->SetMatchFileNameOnly(!job->query.match_path);
    model_->SetShowDuplicates(job->query.dup_method > 0);
    model_->SetResult(std::move(job->result));
    got_100_files_ = true;
    // Remembered so the next load with this method shows the plain loading text.
    if (job->query.dup_method > 0) located_dup_method_ = job->query.dup_method;
    sbFiles[2]->setText(TotalsText());
    emit totalsChanged(sbFiles[2]->text());
    UpdateSelectionSummary();
  }
  emit busyChanged(false);
  // loaded follows busyChanged(false), and only for a complete result.
  if (complete) emit loaded();
}

void FileSearchPage::StopWorker() {
  if (job_) job_->cancel = true;
  if (session_ != nullptr) session_->Stop(ticket_);
  job_.reset();
  // busyChanged is emitted only when a load was running.
  if (busy_) {
    busy_ = false;
    emit busyChanged(false);
  }
}

void FileSearchPage::SetSession(std::shared_ptr<ScanSession> session) {
  // Running jobs belong to the old session; they stop before it is replaced.
  StopWorker();
  StopChanges();
  session_ = std::move(session);
}

// ---- Largest changes

void FileSearchPage::SetComparison(std::shared_ptr<const EarlierScan> earlier) {
  // The rows name the records of the comparison let go: they go first.
  StopChanges();
  changes_model_->Clear();
  changes_loaded_ = false;
  earlier_ = std::move(earlier);
  // The checkbox shows only while there is something to compare with.
  cbLargestChanges->setVisible(earlier_ != nullptr);
  // Without a comparison the largest files show; the choice of the changes stays for the next
  // comparison (a rescan is compared again) until it is switched off.
  ShowList(ShowingChanges());
}

bool FileSearchPage::ShowingChanges() const {
  // Both conditions are needed: the checkbox stays checked between comparisons.
  return earlier_ != nullptr && cbLargestChanges->isChecked();
}

void FileSearchPage::SetShowChanges(bool on) {
  // Without a comparison the changes cannot show, so the box is forced off.
  if (on && earlier_ == nullptr) on = false;
  if (cbLargestChanges->isChecked() != on) {
    cbLargestChanges->setChecked(on);  // comes back here through its signal
    return;
  }
  ShowList(on);
}

void FileSearchPage::ShowList(bool on) {
  lists_stack_->setCurrentWidget(on ? vstChanges : vstFiles);
  // Folders and duplicates are choices of the largest files only.
  for (QWidget* control : std::initializer_list<QWidget*>{cbShowFolders, lblFindDups, cbDups}) {
    control->setEnabled(!on);
  }
  if (on) {
    // "Duplicates only" is off too; UpdateDupColumns enables it again on the way back.
    cbDupsOnly->setEnabled(false);
    // The look and the keys the window gave the list of files.
    vstChanges->setFont(vstFiles->font());
    vstChanges->SetTreeFontHeight(vstFiles->TreeFontHeight());
    vstChanges->SetGridLines(vstFiles->GridLines());
    vstChanges->setAlternatingRowColors(vstFiles->alternatingRowColors());
    // The list of changes gets the same shortcuts, each added once however often the lists are
    // switched.
    for (QAction* action : vstFiles->actions()) {
      if (!vstChanges->actions().contains(action)) vstChanges->addAction(action);
    }
    if (active_ && !changes_loaded_ && !changes_busy_) LoadChanges();
  } else {
    UpdateDupColumns();
    if (active_ && !got_100_files_ && !busy_) LoadFileList();
  }
  // While either load runs, the loading text stays in sbFiles[2].
  if (!Busy()) {
    sbFiles[2]->setText(TotalsText());
    emit totalsChanged(sbFiles[2]->text());
  }
  UpdateSelectionSummary();
}

void FileSearchPage::SetChangesBusy(bool busy) {
  if (busy == changes_busy_) return;
  // busyChanged fires only when the combined Busy() flips, not on each load's own flag.
  const bool was = Busy();
  changes_busy_ = busy;
  if (Busy() != was) emit busyChanged(Busy());
}

void FileSearchPage::LoadChanges() {
  // Needs a comparison and sources; one changes load at a time.
  if (earlier_ == nullptr || sources_.empty() || changes_busy_) return;
  auto job = std::make_shared<ChangesJob>();
  job->query = CurrentQuery();
  job->earlier = earlier_;
  // Copies the pointers as const, since the job only reads the records.
  job->sources.assign(sources_.begin(), sources_.end());
  changes_job_ = job;
  changes_loaded_ = false;
  changes_model_->Clear();
  SetChangesBusy(true);
  const QString loading = Tr("正在加载文件列表...");
  sbFiles[2]->setText(loading);
  emit totalsChanged(loading);
  if (session_ == nullptr) session_ = std::make_shared<ScanSession>();
  // It only reads the records of both scans: a Read job beside the map's drawings.
  changes_ticket_ = session_->Read(
      [job](const LeasedRecords&, std::stop_token stop) {
        std::stop_callback cancel(stop, [job] { job->cancel = true; });
        job->result =
            LargestFileChanges(job->earlier->comparison, job->sources, job->query, job->cancel);
      },
      [this, job] { FinishChanges(job); });
}

void FileSearchPage::FinishChanges(const std::shared_ptr<ChangesJob>& job) {
  if (job != changes_job_) return;  // stopped meanwhile
  changes_job_.reset();
  const bool complete = !job->result.cancelled;
  if (complete) {
    changes_model_->SetResult(std::move(job->result));
    // A column the user chose is applied to each new result; -1 means none chosen, keeping the
    // result's own order.
    if (changes_sort_column_ >= 0) {
      changes_model_->sort(changes_sort_column_,
                           changes_sort_descending_ ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
    changes_loaded_ = true;
    sbFiles[2]->setText(TotalsText());
    emit totalsChanged(sbFiles[2]->text());
    UpdateSelectionSummary();
  }
  SetChangesBusy(false);
  if (complete) emit loaded();
}

void FileSearchPage::StopChanges() {
  if (changes_job_) changes_job_->cancel = true;
  if (session_ != nullptr) session_->Stop(changes_ticket_);
  changes_job_.reset();
  SetChangesBusy(false);
}

void FileSearchPage::ChangesHeaderClicked(int column) {
  if (column == changes_sort_column_) {
    // A second click on the same column reverses its order.
    changes_sort_descending_ = !changes_sort_descending_;
  } else {
    // Texts from A, sizes and changes from the largest.
    changes_sort_column_ = column;
    // A first click on Size sorts descending, a second ascending; a first click on Name sorts
    // ascending.
    changes_sort_descending_ =
        column == FileChangesModel::kSize || column == FileChangesModel::kSizeChange;
  }
  const Qt::SortOrder order = changes_sort_descending_ ? Qt::DescendingOrder : Qt::AscendingOrder;
  // The indicator appears with the first chosen column.
  vstChanges->header()->setSortIndicatorShown(true);
  vstChanges->header()->setSortIndicator(column, order);
  changes_model_->sort(column, order);
}

// ---- Status texts

QString FileSearchPage::TotalsText() const {
  if (ShowingChanges()) {
    // Empty until the changes have loaded.
    if (!changes_loaded_) return {};
    const FileChangesResult& changes = changes_model_->Result();
    // Counts the rows and gives the result's total change.
    return QLatin1Char('(') +
           FromUtf8(FormatCount(static_cast<int64_t>(changes.rows.size()), size_format_.number)) +
           QLatin1Char(' ') + Tr("文件   ") + QStringLiteral("  ") + Tr("Size Change") +
           QStringLiteral(": ") + FromUtf8(FormatSizeChange(changes.total_change, size_format_)) +
           QLatin1Char(')');
  }
  const FileListResult& result = model_->Result();
  // Nothing before a load; a load that found nothing says "0 files".
  if (!got_100_files_) return {};
  const NumberFormat& number = size_format_.number;
  return QLatin1Char('(') + FromUtf8(FormatCount(result.TotFilesNum, number)) + QLatin1Char(' ') +
         Tr("文件   ") + QStringLiteral("  ") + Tr("       总大小") + QStringLiteral(": ") +
         FromUtf8(FormatSize(result.TotFilesSize, size_format_)) + QStringLiteral("  ") +
         Tr("分配       ") + QStringLiteral(": ") +
         FromUtf8(FormatSize(result.TotFilesAlloc, size_format_)) + QLatin1Char(')');
}

std::vector<const TMFT_RECORD*> FileSearchPage::VisibleRecords() const {
  std::vector<const TMFT_RECORD*> records;
  // Changes of removed files have no record on disk, so they are left out.
  if (ShowingChanges()) {
    for (const FileChangeRow& row : changes_model_->Result().rows) {
      if (row.change.kind != ChangeKind::kRemoved) records.push_back(row.record);
    }
    return records;
  }
  // Each top-level row comes with its child rows right after it, in the model's order.
  for (int row = 0, n = model_->rowCount(); row < n; ++row) {
    const QModelIndex top = model_->index(row, 0);
    if (const TMFT_RECORD* r = model_->RecordAt(top)) records.push_back(r);
    for (int child = 0, c = model_->rowCount(top); child < c; ++child) {
      if (const TMFT_RECORD* r = model_->RecordAt(model_->index(child, 0, top))) {
        records.push_back(r);
      }
    }
  }
  return records;
}

namespace {

// A file gone since the earlier scan, or removed since the scan, is not on the disk: nothing
// can act on it.
bool OnDisk(const FileChangeRow& row) {
  return row.change.kind != ChangeKind::kRemoved && !row.record->Deleted;
}

}  // namespace

int FileSearchPage::SelectedGoneFiles() const {
  if (!ShowingChanges()) return 0;
  int gone = 0;
  // Counts selected rows nothing can act on, for the window to report.
  for (const QModelIndex& index : vstChanges->selectionModel()->selectedRows(0)) {
    const FileChangeRow* row = changes_model_->RowAt(index);
    if (row != nullptr && !OnDisk(*row)) ++gone;
  }
  return gone;
}

std::vector<const TMFT_RECORD*> FileSearchPage::SelectedRecords() const {
  if (ShowingChanges()) {
    // selectedRows follows the order of selection; sorting by row gives the list's order.
    QModelIndexList selected = vstChanges->selectionModel()->selectedRows(0);
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<const TMFT_RECORD*> records;
    for (const QModelIndex& index : selected) {
      const FileChangeRow* row = changes_model_->RowAt(index);
      if (row != nullptr && OnDisk(*row)) records.push_back(row->record);
    }
    return records;
  }
  QModelIndexList rows = vstFiles->selectionModel()->selectedRows(0);
  // Row order: top-level rows by row, each followed by its selected children.
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) {
    auto key = [](const QModelIndex& i) {
      // The key is (parent row, child row) for a child and (row, -1) for a top-level row, so -1
      // puts a parent before its own children: (3,-1) < (3,0) < (4,-1).
      return i.parent().isValid() ? std::pair(i.parent().row(), i.row()) : std::pair(i.row(), -1);
    };
    return key(a) < key(b);
  });
  std::vector<const TMFT_RECORD*> records;
  for (const QModelIndex& index : rows) {
    const TMFT_RECORD* r = model_->RecordAt(index);
    // Deleted records cannot be acted on and are left out.
    if (r != nullptr && !r->Deleted) records.push_back(r);
  }
  return records;
}

void FileSearchPage::UpdateSelectionSummary() {
  const std::vector<const TMFT_RECORD*> records = SelectedRecords();
  QString text;
  // No selection gives an empty summary.
  if (!records.empty()) {
    uint64_t size = 0, allocated = 0;
    for (const TMFT_RECORD* r : records) {
      size += r->SubFoldersTotSize();
      allocated += r->SubFoldersTotSizeAlloc();
    }
    text = Tr("          已选文件") + QStringLiteral(": ") +
           FromUtf8(FormatCount(static_cast<int64_t>(records.size()), size_format_.number)) +
           QStringLiteral("  ") + Tr("       总大小") + QStringLiteral(": ") +
           FromUtf8(FormatSize(size, size_format_)) + QStringLiteral("  ") + Tr("分配       ") +
           QStringLiteral(": ") + FromUtf8(FormatSize(allocated, size_format_));
  }
  sbFiles[0]->setText(text);
  emit selectionSummaryChanged(text);
}

// ---- Keys and mouse in the list

bool FileSearchPage::TypeIntoSearch(const QString& text) {
  // Text sorting at or below a lone space is not typed, so Space, Tab and Enter keep their meaning
  // in the list; keys with no text return false too.
  if (!panSearch->isEnabled() || text.isEmpty() || text <= QStringLiteral(" ")) return false;
  edFileSearch->SetText(edFileSearch->Text() + text);
  edFileSearch->setFocus();
  if (QLineEdit* edit = edFileSearch->lineEdit()) {
    edit->deselect();
    // The caret goes to the end without a selection, so further keys append.
    edit->setCursorPosition(static_cast<int>(edit->text().size()));
  }
  return true;
}

bool FileSearchPage::eventFilter(QObject* watched, QEvent* event) {
  // The list of files is watched while the controls are still being built.
  const bool changes_list = vstChanges != nullptr && watched == vstChanges;
  const bool changes_viewport = vstChanges != nullptr && watched == vstChanges->viewport();
  if ((watched == vstFiles || changes_list) && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Ctrl with keypad plus or minus is swallowed, so neither the list nor the search box acts on
    // it.
    const bool keypad_zoom = (key->modifiers() & Qt::ControlModifier) &&
                             (key->modifiers() & Qt::KeypadModifier) &&
                             (key->key() == Qt::Key_Plus || key->key() == Qt::Key_Minus);
    if (keypad_zoom) return true;
    // Keys with Ctrl or Alt keep their shortcuts instead of going to the search box.
    if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
        TypeIntoSearch(key->text())) {
      return true;
    }
  }
  // Leaving either list's viewport clears the hovered path.
  if ((watched == vstFiles->viewport() || changes_viewport) && event->type() == QEvent::Leave) {
    sbFiles[1]->clear();
    emit hotPathChanged(QString());
  }
  return QWidget::eventFilter(watched, event);
}

// ---- Settings

void FileSearchPage::LoadSettings(const SettingsFile& ini, bool sort_given) {
  // While set, control updates below trigger no reload.
  restoring_ = true;
  QHeaderView* header = vstFiles->header();
  // Positions are applied in the order of their stored values, so each lands where stored.
  std::vector<std::pair<int, int>> positions;
  for (int i = 0; i < kFileListColumnCount; ++i) {
    const std::string key = kColumnPrefix + std::to_string(i);
    // Missing keys read the current width or position as default, so those stay as they are.
    const int width =
        static_cast<int>(ini.ReadInteger(kMainSection, key + "width", header->sectionSize(i)));
    // Stored widths outside 1..4999 are ignored.
    if (width > 0 && width < 5000) header->resizeSection(i, width);
    positions.emplace_back(
        static_cast<int>(ini.ReadInteger(kMainSection, key + "pos", header->visualIndex(i))), i);
  }
  std::sort(positions.begin(), positions.end());
  for (const auto& [position, logical] : positions) {
    // Out-of-range positions are skipped, leaving that column where it is.
    if (position >= 0 && position < kFileListColumnCount) {
      header->moveSection(header->visualIndex(logical), position);
    }
  }
  // A number no entry offers selects 1000; an unreadable one counts as 0 (no limit).
  const int64_t max_files = ini.HasKey(kMainSection, "maxfiles")
                                ? ini.ReadInteger(kMainSection, "maxfiles", 0)
                                : kDefaultMaxFiles;
  int max_index = cbMaxFiles->findData(QVariant::fromValue(max_files));
  if (max_index < 0) max_index = cbMaxFiles->findData(QVariant::fromValue(kDefaultMaxFiles));
  cbMaxFiles->setCurrentIndex(max_index);
  int64_t dup_method = ini.ReadInteger(kMainSection, "dupmethod", 0);
  // A missing key means method 1; a stored number outside the entries means 0.
  if (!ini.HasKey(kMainSection, "dupmethod")) dup_method = 1;
  cbDups->setCurrentIndex(
      dup_method >= 0 && dup_method < cbDups->count() ? static_cast<int>(dup_method) : 0);
  const bool match_path = ini.ReadBool(kMainSection, "rbMatchPath_Checked", true);
  rbMatchPath->setChecked(match_path);
  rbMatchFilename->setChecked(!match_path);
  cbShowFolders->setChecked(ini.ReadBool(kMainSection, "cbShowFolders_Checked", false));
  const std::string sort_column = ini.ReadString(kMainSection, kSortColumnKey);
  // Only Size (2) or Allocated (5) is restored, always descending, and only when no sort was given
  // from elsewhere.
  if (!sort_given && (sort_column == "2" || sort_column == "5")) {
    sort_ = {std::stoi(sort_column), true};
  }
  QStringList history;
  const int64_t count = ini.ReadInteger(kHistorySection, "numitems", 0);
  // At most 100 history items are read, numbered from 1.
  for (int64_t n = 1; n <= count && n <= 100; ++n) {
    history << ToQString(ini.ReadString(kHistorySection, "search" + std::to_string(n)));
  }
  edFileSearch->SetItems(history);
  // Once restoring ends, the duplicate columns and sort indicator are shown once for the restored
  // values.
  restoring_ = false;
  UpdateDupColumns();
  ShowSort();
}

void FileSearchPage::SaveSettings(SettingsFile& ini) const {
  QHeaderView* header = vstFiles->header();
  for (int i = 0; i < kFileListColumnCount; ++i) {
    const std::string key = kColumnPrefix + std::to_string(i);
    ini.WriteInteger(kMainSection, key + "width", header->sectionSize(i));
    ini.WriteInteger(kMainSection, key + "pos", header->visualIndex(i));
  }
  // With no current entry, the first (no limit) is selected and saved.
  if (cbMaxFiles->currentIndex() < 0) cbMaxFiles->setCurrentIndex(0);
  ini.WriteInteger(kMainSection, "maxfiles", cbMaxFiles->currentData().toLongLong());
  ini.WriteInteger(kMainSection, "dupmethod", cbDups->currentIndex());
  ini.WriteBool(kMainSection, "rbMatchPath_Checked", rbMatchPath->isChecked());
  ini.WriteBool(kMainSection, "cbShowFolders_Checked", cbShowFolders->isChecked());
  // Only Size and Allocated are stored, the two LoadSettings accepts; any other sort deletes the
  // key.
  if (sort_.column == kFlColSize || sort_.column == kFlColAllocated) {
    ini.WriteString(kMainSection, kSortColumnKey, std::to_string(sort_.column));
  } else {
    ini.DeleteKey(kMainSection, kSortColumnKey);
  }
}

void FileSearchPage::SaveSearchHistory(SettingsFile& ini) const {
  const QStringList items = edFileSearch->Items();
  ini.WriteInteger(kHistorySection, "numitems", items.size());
  for (qsizetype n = 0; n < items.size(); ++n) {
    // Items are numbered from 1, as LoadSettings reads them.
    ini.WriteString(kHistorySection, "search" + std::to_string(n + 1), items[n].toStdString());
  }
}

}  // namespace quarvel
