// The "File View" page: the largest files of all loaded sources (or the first N in the order
// of any column), restricted by a search text in the filter language, with duplicate files as
// child rows and the search matches highlighted.
//
// Loading runs as a Write job of the scan session (FileListModel shows the result): a change
// of any search control reloads 500 ms after the last change; a change while a load runs
// cancels it and the next tick of the delay timer starts a fresh one.
//
// Largest changes: while the window shows a comparison with an earlier scan (SetComparison),
// the "Largest Changes" switch lists the files that changed most instead (file_changes.h),
// loaded as a Read job of the session with the same search text and number of files; the
// folder and duplicate choices do not apply to it. Files gone since the earlier scan are
// listed, but never handed to an operation: they are no longer on the disk.
//
// Records: the page reads the sources' records between SetSources and Clear, and while it
// loads it also writes their duplicate groups and reorders their FFileList, which is why a load
// is a Write job: no other job reads the records meanwhile. The window calls Clear before the
// records change under the views or are freed (a scan, a filter), and SetSources after.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <memory>
#include <vector>

#include "core/views/file_list.h"
#include "core/views/format.h"
#include "gui/system/result_tree_view.h"

class QAbstractItemModel;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace quarvel {

class FileChangesModel;
class FileIconCache;
class FileListDelegate;
class FileListModel;
class FilterHistoryEdit;
class ScanSession;
class SettingsFile;
class TNTFS_FILES;
struct EarlierScan;

class FileSearchPage : public QWidget {
  Q_OBJECT

 public:
  explicit FileSearchPage(QWidget* parent = nullptr);
  ~FileSearchPage() override;

  // ---- The window's calls
  // The loaded sources after a scan, after the results filter was applied, or after
  // removals changed their totals. Forgets the sorted lists and duplicate groups of earlier
  // loads and takes the sources' totals anew as the base of the percentages; reloads at once
  // when the page is active, else at the next Activate.
  void SetSources(std::vector<TNTFS_FILES*> sources);
  // Stops a running load, empties the list and forgets the sources (before the records are
  // freed or changed by another thread).
  void Clear();
  // The comparison with an earlier scan the window shows, or nullptr for none (the page
  // returns to the largest files). The page keeps it while its list of changes is shown.
  void SetComparison(std::shared_ptr<const EarlierScan> earlier);
  // Lists the largest changes (while there is a comparison) or the largest files.
  void SetShowChanges(bool on);
  bool ShowingChanges() const;
  // The page's tab became current: loads the list when it has not been loaded for the
  // current sources, and focuses the search box.
  void Activate();
  // The page's tab is no longer current.
  void Deactivate() { active_ = false; }
  void SetSizeFormat(const SizeFormat& format);
  void SetIconCache(FileIconCache* icons);
  // Captions in the current language.
  void Retranslate();

  // ---- Settings (the frmQuarvelMain section and the history section of the settings file)
  // Column layout, "maxfiles", "dupmethod", "rbMatchPath_Checked", "cbShowFolders_Checked",
  // the search history, and "vstfiles_header_SortColumn" unless sort_given (a sort order on
  // the command line). Changes of the controls meanwhile start no load.
  void LoadSettings(const SettingsFile& ini, bool sort_given = false);
  // The widths of a first start in the list's font, before LoadSettings applies stored ones.
  void FitDefaultColumnWidths();
  // The starting order given on the command line (/sortby), in place of the stored one.
  void SetSort(const FileListSort& sort);
  // The same keys except the history.
  void SaveSettings(SettingsFile& ini) const;
  // "numitems" and "search" + n in the history section (the window erases the section first).
  void SaveSearchHistory(SettingsFile& ini) const;

  // ---- State
  bool Loaded() const { return got_100_files_; }        // loaded for the current sources
  bool Busy() const { return busy_ || changes_busy_; }  // a load is running
  // The session whose jobs the loads are (the window's); without one the page makes its own.
  void SetSession(std::shared_ptr<ScanSession> session);
  FileListModel* Model() const { return model_; }
  FileChangesModel* ChangesModel() const { return changes_model_; }
  ResultTreeView* ChangesView() const { return vstChanges; }
  ResultTreeView* View() const { return vstFiles; }
  FilterHistoryEdit* SearchBox() const { return edFileSearch; }
  QString TotalsText() const;
  // The records of the selected rows, in row order (in the list of changes the current files
  // only).
  std::vector<const TMFT_RECORD*> SelectedRecords() const;
  // Selected rows of the largest changes that are not on the disk (removed since the earlier
  // scan, or since the scan): SelectedRecords leaves them out.
  int SelectedGoneFiles() const;
  // The records of every row in display order (duplicates after their top row).
  std::vector<const TMFT_RECORD*> VisibleRecords() const;
  FileListQuery CurrentQuery() const;

 signals:
  // A load started (true) or ended (false): the window keeps its Scan action disabled.
  void busyChanged(bool busy);
  // A load finished and its rows are shown.
  void loaded();
  // The three status panels: selection summary, path under the mouse, totals of the load.
  void selectionSummaryChanged(const QString& text);
  void hotPathChanged(const QString& text);
  void totalsChanged(const QString& text);
  // Double click on a row (open the record) and a context menu for the selected rows.
  void openRequested(const TMFT_RECORD* record);
  void contextMenuRequested(const QPoint& global_pos);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct LoadJob;
  struct ChangesJob;

  void BuildControls();
  // A list of the page's look (rows selected whole, several at once) over model.
  ResultTreeView* NewList(const QString& name, QAbstractItemModel* model);
  void edFileSearchChange();
  void cbDupsChange();
  void timFilterTimer();
  void HeaderClicked(int column);
  void LoadFileList();
  void FinishLoad(const std::shared_ptr<LoadJob>& job);
  void StopWorker();
  void LoadChanges();
  void FinishChanges(const std::shared_ptr<ChangesJob>& job);
  void StopChanges();
  // Shows the list of changes (on) or of the largest files, loading it when the page is active.
  void ShowList(bool on);
  void SetChangesBusy(bool busy);
  void ChangesHeaderClicked(int column);
  void UpdateDupColumns();
  void ShowSort();
  void UpdateSelectionSummary();
  bool TypeIntoSearch(const QString& text);

  // Controls, named as the program has always named them.
  QWidget* panSearch = nullptr;
  FilterHistoryEdit* edFileSearch = nullptr;
  QPushButton* btnClear = nullptr;
  QRadioButton* rbMatchFilename = nullptr;
  QRadioButton* rbMatchPath = nullptr;
  QLabel* lblMaxFilesToDisplay = nullptr;
  QComboBox* cbMaxFiles = nullptr;
  QCheckBox* cbShowFolders = nullptr;
  QLabel* lblFindDups = nullptr;
  QComboBox* cbDups = nullptr;
  QCheckBox* cbDupsOnly = nullptr;
  QCheckBox* cbLargestChanges = nullptr;
  QStackedWidget* lists_stack_ = nullptr;
  ResultTreeView* vstFiles = nullptr;
  ResultTreeView* vstChanges = nullptr;
  QLabel* sbFiles[3] = {nullptr, nullptr, nullptr};
  QTimer timFilter;
  // The duplicate method the sources' records were last grouped by (0: none since SetSources).
  int located_dup_method_ = 0;

  FileListModel* model_ = nullptr;
  FileListDelegate* delegate_ = nullptr;
  FileListSort sort_;
  SizeFormat size_format_;

  // Loading.
  std::vector<TNTFS_FILES*> sources_;
  uint64_t total_size_ = 0;
  uint64_t total_allocated_ = 0;
  // Sorted lists of the current sources; used by one worker at a time.
  std::shared_ptr<SortedRecordLists> lists_;
  std::shared_ptr<LoadJob> job_;
  std::shared_ptr<ScanSession> session_;
  uint64_t ticket_ = 0;
  bool got_100_files_ = false;
  bool busy_ = false;
  bool restoring_ = false;
  bool active_ = false;

  // Largest changes.
  FileChangesModel* changes_model_ = nullptr;
  std::shared_ptr<const EarlierScan> earlier_;
  std::shared_ptr<ChangesJob> changes_job_;
  uint64_t changes_ticket_ = 0;
  bool changes_loaded_ = false;
  bool changes_busy_ = false;
  int changes_sort_column_ = -1;  // none: the largest changes first
  bool changes_sort_descending_ = false;
};

}  // namespace quarvel
