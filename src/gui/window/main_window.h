// The main window: source list, scan controls, folder tree, file types table, filter panel,
// menus and status lines. It adapts the core: the scan driver runs the sources on its own
// threads, the core tree model decides rows and order, the core formats every figure; the
// window only arranges, paints and forwards.
//
// The work is split over several files by concern: construction and layout (main_window),
// actions and captions (main_actions, from the table in window_actions.h), the scan
// (main_scan), the settings file (main_settings), the filter panel (main_filter), the source
// list (main_sources), the views that sum up the results (main_results).
#pragma once

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app/startup.h"
#include "core/app/tweak_settings.h"
#include "core/model/disk_size_info.h"
#include "core/model/record.h"
#include "core/model/source_kinds.h"
#include "core/snapshot/scan_history.h"
#include "core/sources/device_watch.h"
#include "core/sources/earlier_scan.h"
#include "core/sources/folder_monitor.h"
#include "core/sources/scan_driver.h"
#include "core/sources/source_list.h"
#include "core/views/file_types.h"
#include "core/views/folder_tree_model.h"
#include "core/views/format.h"
#include "core/views/selected_paths.h"
#include "core/views/tree_paths.h"
#include "gui/fileops/desktop_launcher.h"
#include "gui/session/scan_session.h"
#include "gui/tree/folder_tree_view.h"
#include "gui/window/window_actions.h"

class QAction;
class QActionGroup;
class QComboBox;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTabWidget;
class QToolButton;
class QWidget;

namespace quarvel {

class FileColorizer;
class FileDragSource;
class DesktopLauncher;
class FileDeleter;
class FileIconCache;
class FileSearchPage;
class FileTypesItemModel;
class FileTypesView;
class FilterHistoryEdit;
class FolderTreeItemModel;
class FolderTreeView;
class ResultTreeView;
class ScanController;
class TreemapView;
class UpdateBar;
class WarningPanel;
class ElevatedRelaunch;
class ElevatedMftDump;
class UpdateChecker;
class TfrmSelectMultiple;
class SettingsFile;
class TNTFS_FILES;
struct ScanProgress;

// The commands that act on a scan result: enabled after a scan that loaded a tree.
inline constexpr Act kResultActions[] = {Act::kSelectParent,  Act::kResetTreeExpansion,
                                         Act::kExport,        Act::kExportFileTypes,
                                         Act::kExportVisible, Act::kCopyPath,
                                         Act::kExplorerHere,  Act::kCommandPromptHere,
                                         Act::kCopy,          Act::kCut,
                                         Act::kDeleteRecycle, Act::kDeleteNoRecycle,
                                         Act::kCompareEarlier};

// The actions that hand the selected items to the desktop or the file system by their paths.
inline constexpr Act kDesktopItemActions[] = {
    Act::kOpen, Act::kExplorerHere,  Act::kCommandPromptHere, Act::kCopy,
    Act::kCut,  Act::kDeleteRecycle, Act::kDeleteNoRecycle,   Act::kProperties};

class TfrmQuarvelMain : public QMainWindow {
  Q_OBJECT

 public:
  explicit TfrmQuarvelMain(const WindowStart& start, QWidget* parent = nullptr);
  ~TfrmQuarvelMain() override;

  // Shows the window. When the start asks for administrator rights that the process lacks,
  // it relaunches through pkexec first and shows itself only when that is refused (or pkexec
  // is missing); after the elevated instance ran it closes and emits handedOverToElevated.
  void OpenWindow();
  // The command line's target: selects its source-list entry and scans it. Runs once, when
  // the window is first shown.
  void ApplyCommandLine();
  // Where a scan request comes from: the Scan button (and everything that clicks it) shows
  // the dialogs of the entries that need one; a rescan (F5) reuses the current folder; the
  // command line takes its target.
  enum class ScanTrigger { kButton, kRescan, kCommandLine, kDrop };
  // Scans the selected source-list entry.
  void actScanExecute(ScanTrigger trigger);
  bool ScanInProgress() const;
  // Re-applies every caption in the current language; rebuilds the source list when asked.
  void DoFormLocalisation(bool refreshsources);

  // For tests: the removals marked since the last refresh, and the monitors.
  const std::vector<PMFT_RECORD>& DeletedNodes() const { return DeletedNodesList; }
  size_t ActiveMonitorCount() const;
  // For tests and the screenshots: the views and the source list.
  FileSearchPage* FilePage() const { return file_page_; }
  FolderTreeView* TreeView() const { return vst; }
  FileTypesView* TypesView() const { return vstExt; }
  TreemapView* Treemap() const { return treemap_; }
  FolderTreeItemModel* TreeModel() const { return tree_model_; }
  QComboBox* SourceList() const { return cbDrive; }
  // The action of that object name (tests); nullptr when there is none.
  QAction* Action(const QString& name) const;
  QString StatusText() const;
  // Selects the source-list entry whose scanned path is `path` (adding a user folder entry
  // for a folder that has none) and scans it without dialogs.
  void ScanPath(const QString& path);
  // What "reset configuration" does after deleting the settings file: start the program
  // again with the same command line (tests replace it).
  void SetRestartHandler(std::function<void()> handler) { restart_ = std::move(handler); }
  // The message dialog of the window: one routine for every question and notice, returning
  // the button chosen. Tests answer in place of the user.
  using MessageHandler =
      std::function<int(const QString& text, QMessageBox::Icon icon, QMessageBox::StandardButtons)>;
  int MessageDlg(const QString& text, QMessageBox::Icon icon, QMessageBox::StandardButtons buttons);
  void SetMessageHandler(MessageHandler handler) { message_handler_ = std::move(handler); }
  // Answers the save dialogs of the exports (the name chosen, empty to cancel).
  using SaveFileHandler = std::function<QString(const QString& caption, const QString& name)>;
  void SetSaveFileHandler(SaveFileHandler handler) { save_file_handler_ = std::move(handler); }
  // Receives the views' context menu instead of showing it (tests).
  void SetContextMenuHook(std::function<void(QMenu*)> hook) {
    context_menu_hook_ = std::move(hook);
  }
  FileDeleter* Deleter() const { return deleter_; }
  DesktopLauncher* Launcher() const { return launcher_; }
  // The loaded results and every job over them.
  ScanSession& Session() const { return *session_; }
  // Compares the loaded scan with the earlier scan saved in `file` (a snapshot or a file list
  // exported before): the file is read and compared on workers, then the folder tree shows
  // the change columns. The comparison is made again after every later scan and removal,
  // until Clear Comparison. A file that cannot be used is reported (comparisonFailed).
  void CompareWithEarlierScan(const QString& file);
  void ClearComparison();
  // The comparison the views show; nullptr without one.
  std::shared_ptr<const EarlierScan> ShownComparison() const { return shown_comparison_; }

  // Runs on the worker at the start of every job of the window (lets tests hold one).
  void SetWorkerHookForTesting(std::function<void()> hook) {
    session_->SetWorkerHookForTesting(std::move(hook));
  }
  // What "Compare with Current Scan" of the scan history dialog does with the chosen scan's
  // snapshot (tests); without one, the loaded scan is compared with it
  // (CompareWithEarlierScan), and the button is hidden while no scan is loaded.
  void SetHistoryCompareHandler(std::function<void(const QString& snapshot_path)> handler) {
    history_compare_ = std::move(handler);
  }
  // Runs on a scan's threads after each folder its walks list (lets tests slow a scan down).
  void SetScanFolderHookForTesting(std::function<void()> hook);

 signals:
  // After every scan, with its outcome in the status line (also one cancelled before its
  // turn came).
  void scanFinished();
  // The finished scan's sources were written to the scan history (or that failed and the
  // status line says so).
  void historyRecorded();
  // The change monitors of the loaded results are watching.
  void monitorsStarted();
  // After removals every view of the loaded results shows their new values: the file types,
  // the File View's totals and the information panel are set, the treemap's drawing is asked
  // for (RefreshResultViews).
  void resultsRefreshed();
  // The elevated instance this window started has ended with exit_code; the window closed
  // (its process ends with the same code).
  void handedOverToElevated(int exit_code);
  // The views show a comparison made anew (after CompareWithEarlierScan, a scan, removals).
  void comparisonShown();
  void comparisonFailed(const QString& reason);
  // The desktop integration follows the option (ok), or failed to (and said so, unless at
  // the start).
  void integrationUpdated(bool ok);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Construction (main_window.cpp).
  void BuildLayout();
  QWidget* BuildTopPanel();
  QWidget* BuildInfoPanel();
  QWidget* BuildFilterPanel();
  QWidget* BuildTreePage();
  QWidget* BuildAboutPage();
  QWidget* BuildTreemapPanel();
  void ApplyTreemapOptions();
  // The keypad's + - / * from the tree or the treemap: runs the action when it is enabled.
  void KeypadCommand(int key);
  void actShowTreemapExecute();
  void actExportTreemapExecute();
  void actTweaksExecute();
  void actSetColorsExecute();
  void BuildStatusBar();
  // The three result lists, which share the tweaks' row look and the tree font.
  std::array<ResultTreeView*, 3> ResultLists() const;
  void ConnectRowLook();
  // Font height, grid lines and alternate row colours of the settings in use, in all three.
  void ApplyRowLook();

  // Actions, menus and captions (main_actions.cpp).
  void CreateActions();
  void CreateMenus();
  QAction* A(Act act) const { return actions_[static_cast<size_t>(act)]; }
  void SetDisplayUnit(DisplayUnit unit);
  void RepaintViews();
  void actSelectParentExecute();
  void actReselectChildExecute();
  void actResetTreeExpansionExecute();
  void actShowFileTypesExecute();
  void actLanguageExecute();
  void actResetConfigExecute();
  void SelectSourceKind(SourceEntryKind kind);

  // Source list (main_sources.cpp).
  void LoadUserFolders();
  // Rebuilds the source list from what the system has (read now unless `gathered` holds it:
  // the device watch reads it on a worker, since portable devices take a while to list).
  void GetDrives(std::optional<SourceListInput> gathered = std::nullopt);
  void RefreshDriveList(std::optional<SourceListInput> gathered = std::nullopt);
  void cbDriveSelect(int index);
  void UpdateSourceInfo();
  // The kind of the selected entry (none while the list is empty), and of the entry at index.
  std::optional<SourceEntryKind> SelectedKind() const;
  SourceEntryKind EntryKindAt(int index) const;

  // Scan (main_scan.cpp).
  bool ResolveScanSource(ScanTrigger trigger, std::vector<ScanSource>& sources);
  // Starts the scan of the resolved sources (a snapshot among them expanded to its sources).
  void StartScan(std::vector<ScanSource> sources, bool from_history);
  bool ChooseFile(SourceEntryKind kind, ScanTrigger trigger, std::string& path);
  void PrepareControls();
  void ClearResults();
  void ShowScanProgress(const ScanProgress& progress);
  void ScanFinished();
  // A scan that was cancelled while it waited for its turn.
  void ScanWithdrawn();
  void RestoreControls();
  // Loads these sources into the folder tree (the result's, or a preview's).
  void LoadFolderTree(const std::vector<TNTFS_FILES*>& sources);
  // The source list's texts, which label drive roots on the treemap; empty unless a drive-type
  // entry is selected.
  std::vector<std::u16string> DriveEntryTexts() const;
  void SaveViewState();
  void RestoreViewState();
  void ShowError(const QString& text);
  // The loaded sources, read on the window's thread (empty while a scan runs).
  std::vector<TNTFS_FILES*> LoadedSources() const { return session_->Sources(); }
  void UpdateSelectionSummary();
  // Selects every file of the extension in the folder tree.
  void SelectExtensionInTree(const QString& extension);

  // Previews of the running scan (main_preview.cpp).
  // Shows the session's latest preview in the tree, the file types table and the treemap.
  void ShowScanPreview();
  void ShowPreviewFileTypes();
  // The scan ended: the views let go of the preview (its expanded and selected folders are
  // kept for the result).
  void EndScanPreview();

  // File operations, drops and removals (main_fileops.cpp).
  void CreateFileOperations();
  // A dropped scan result (.mft, .csv, .tsv, .json) becomes the next scan; anything else is
  // ignored.
  void DoDragDropFilename(const QByteArray& file_name);
  static bool AcceptsDrop(const QMimeData* data);
  bool TreePageActive() const;
  void ApplyDragDropSetting();

  // The views that sum up the loaded results (main_results.cpp).
  // The file type statistics swept on a worker, then shown; the File View gets the sources
  // after the sweep (its loads reorder the records' lists).
  void RefreshFileTypes();
  // The table's rows, the swatches' and the treemap's colours of new statistics.
  void ShowExtensionStats(ExtensionStats stats, uint64_t first_root_size);
  // The size of the first top-level folder, the base of the file types' percentages.
  uint64_t FirstRootSize();
  // The records' totals changed under the views (removals taken out of their folders): the
  // file types, the File View, the treemap and the information panel show the new values.
  // The statistics and the disk figures are read on a worker; asked for while a worker reads
  // the records (or the File View loads), it runs once that is done instead of being dropped.
  void RefreshResultViews();

  // Change monitors, removals and the source list's device watch (main_monitor.cpp).
  void CreateMonitoring();
  void StartFolderMonitors();
  void StartFolderMonitor(size_t source, const std::string& folder,
                          std::vector<std::string> folders);
  void StopFolderMonitors();
  // Removals reported by the monitor of `generation` below `folder` (names relative to it).
  void FolderRemovals(uint64_t generation, const std::string& folder,
                      const std::vector<std::string>& names);
  void timRefreshTreeTimer();
  void timNewDriveTimer();
  // The selected entries of the active view (the folder tree on its page, else the file
  // list), never a deleted record.
  std::vector<SelectedEntry> CollectSelected(const SelectOptions& options);
  // The question before opening more than five windows; true to go on.
  bool ConfirmOpenMany(OpenManyKind kind, qsizetype count);
  void actOpenExecute();
  void actExplorerHereExecute();
  void actCommandPromptHereExecute();
  void actCopyPathExecute();
  void actPropertiesExecute();
  void actCopyExecute() { CopyOrCut(false); }
  void actCutExecute() { CopyOrCut(true); }
  void CopyOrCut(bool cut);
  void actDeleteRecycleExecute() { DeleteSelection(true); }
  void actDeleteNoRecycleExecute() { DeleteSelection(false); }
  void DeleteSelection(bool to_trash);
  void actExportVisibleExecute();
  void NewInstance1Click();
  // The "Quarvel" entry of the context menu: every selected folder in a new instance.
  void OpenInNewInstances();
  void ShowShellContextMenu(const QPoint& global_pos, bool with_treemap_entries);

  // Items the file operations may not reach (main_item_limits.cpp).
  // How far the items of a source may be handed on, least limited first.
  enum class ItemAccess {
    kFull,
    kNoChanges,  // nothing that changes files: a scan opened from the scan history
    kNoDesktop,  // nothing that hands them to the desktop: a portable device
  };
  struct ItemLimit {
    ItemAccess access = ItemAccess::kFull;
    QString reason;  // why, as the disabled actions' tooltip and the keys' message
  };
  ItemLimit ItemLimitOf(const TNTFS_FILES& source) const;
  // Whether access refuses the action.
  static bool Refuses(ItemAccess access, Act act);
  // The strictest limit among the items of the active view's selection.
  ItemLimit SelectionLimit();
  static QString DeviceItemsReason();
  // Disables the actions the selection's limit refuses, with the reason as tooltip, and
  // enables them again afterwards. Run on every change of selection or page.
  void UpdateItemActions();
  // Shows the reason and returns true when the selection's limit refuses act.
  bool RefuseSelectedItems(Act act);
  // The keys of the disabled actions show the reason in the views.
  void WatchKeysForLimitedItems();

  // Scan history (main_history.cpp).
  static ScanHistoryLimits HistoryLimitsOf(const TweakSettings& tweaks);
  void actScanHistoryExecute();
  // Stores every source of the scan that just finished in the history, on a worker.
  void RecordScanHistory();
  // Loads a stored scan's snapshot as the next scan, read-only.
  void OpenHistoryScan(const ScanHistoryEntry& entry);
  // Puts a problem of the history in front of the status line, with the warning icon.
  void ShowHistoryProblem(const QString& text);

  // Administrator rights and the MFT dump (main_elevation.cpp).
  void CreateElevation();
  void ApplyWarningPanelSetting();
  void actRestartAsAdminExecute();
  void DumpMFTFile1Click();
  void ShowDumpProgress(int percent, int64_t written, int64_t total);

  // Desktop integration and the update check (main_integration.cpp).
  void CreateIntegration();
  void actWindowsContextMenuExecute();
  // Brings the desktop integration in line with the option on a worker, one update at a
  // time: a change of the option meanwhile runs again after it. `report` shows a failure.
  void UpdateIntegration(bool report);
  void actCheckForUpdatesNowExecute();

  // Exports of the views (main_export.cpp).
  void actExportExecute();
  void actExportFileTypesExecute();
  // The save dialog with the overwrite question; empty when cancelled.
  QString AskSaveFileName(const QString& caption, const QString& default_name,
                          const QStringList& suffixes);
  // Runs an export on a worker under a read lease (taken in its turn), then reports its
  // outcome. An export asked for before a new scan replaced the records writes nothing.
  void RunExport(std::function<bool(std::string& error)> write, bool reads_records = true);

  // Settings file (main_settings.cpp).
  void RestoreSettings();
  void SaveSettings();
  void LoadHistories();
  void SaveHistories();
  void WriteNormalisedSettings();
  // The size of a first start, fitted to the screen.
  QSize DefaultWindowSize() const;
  void ApplyColumnLayout(QWidget* view, const char* prefix, int count);
  void SaveColumnLayout(QWidget* view, const char* prefix, int count);

  // Filter panel (main_filter.cpp).
  void EnableFilterControls(bool enabled);
  void actFilterScanResultsExecute();
  void actApplyFilterExecute();
  void ClearFilters();
  bool FoldersOnlyFilterActiveNow() const;
  // The filter that applies to the loaded records (empty texts: none); the status bar and the
  // title show it (main_filter_state).
  // `full_path`: the texts matched full paths, not names.
  void ShowFilterState(const QString& include, const QString& exclude, bool full_path);
  // The status bar's and the title's texts in the current language.
  void UpdateFilterState();

  // Comparison with an earlier scan (main_compare.cpp).
  void actCompareEarlierExecute();
  // Compares the loaded records with the earlier records held, on a worker, and shows it.
  void Recompare();
  // Holds the earlier records read again under `filter` (nullptr: none), letting the ones
  // held before go on a worker.
  void KeepFilteredEarlier(std::shared_ptr<ScanDriver> records, const ComparisonFilter& filter);
  // Hands a comparison (or none) to the views and the status bar.
  void ShowComparison(std::shared_ptr<const EarlierScan> comparison);
  // Drops a reference on a worker, where freeing what it held does not stall the window.
  void ReleaseOnWorker(std::shared_ptr<const void> held);

  WindowStart start_;
  std::unique_ptr<SettingsFile> ini_;
  bool storage_active_ = true;
  bool command_line_applied_ = false;
  bool dark_ = false;
  std::function<void()> restart_;
  MessageHandler message_handler_;
  SaveFileHandler save_file_handler_;
  std::function<void(QMenu*)> context_menu_hook_;

  // Controls, named as the program has always named them.
  QComboBox* cbDrive = nullptr;
  QPushButton* btnScan = nullptr;
  QPushButton* btnCancel = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QLabel* lblSelect = nullptr;
  QLabel* lblDrive = nullptr;
  QLabel* lblDriveSerial = nullptr;
  QLabel* lblTotal_Space = nullptr;
  QLabel* lblSpace_Used = nullptr;
  QLabel* lblSpace_Free = nullptr;
  QLabel* lblTotalSpace = nullptr;
  QLabel* lblSpaceUsed = nullptr;
  QLabel* lblSpaceUsedPerc = nullptr;
  QLabel* lblSpaceFree = nullptr;
  QLabel* lblSpaceFreePerc = nullptr;
  QLabel* lblStatus = nullptr;
  QLabel* lblStatusIcon = nullptr;
  QToolButton* sbFilter = nullptr;
  QToolButton* sbResetTreeExpansion = nullptr;
  QWidget* panFilter = nullptr;
  QLabel* lblFilterInclude = nullptr;
  QLabel* lblFilterExclude = nullptr;
  FilterHistoryEdit* edFilterInclude = nullptr;
  FilterHistoryEdit* edFilterExclude = nullptr;
  QRadioButton* rbMatchFilenameFilter = nullptr;
  QRadioButton* rbMatchPathFilter = nullptr;
  QPushButton* btnApply = nullptr;
  QPushButton* btnClearFilters = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QWidget* tsTree = nullptr;
  QWidget* tsFiles = nullptr;
  FileSearchPage* file_page_ = nullptr;
  QWidget* tsAbout = nullptr;
  QLabel* lblAbout = nullptr;
  QSplitter* splitExt = nullptr;
  QSplitter* splitTreemap = nullptr;
  QWidget* panTreemap = nullptr;
  QLabel* panTreemapLabel = nullptr;
  QToolButton* sbUnzoom = nullptr;
  TreemapView* treemap_ = nullptr;
  QWidget* panExt = nullptr;
  FolderTreeView* vst = nullptr;
  FileTypesView* vstExt = nullptr;
  QLabel* sbTreeSelection = nullptr;
  QLabel* sbTreePath = nullptr;
  QLabel* sbFilterState = nullptr;
  QLabel* sbComparison = nullptr;
  QMenu* File1 = nullptr;
  QMenu* Options1 = nullptr;
  QMenu* Tree1 = nullptr;
  QMenu* popExt = nullptr;
  QMenu* puTreeOptions = nullptr;
  std::array<QAction*, kActCount> actions_{};
  QActionGroup* display_units_ = nullptr;

  // Models and services.
  FolderTreeItemModel* tree_model_ = nullptr;
  FileTypesItemModel* types_model_ = nullptr;
  FileIconCache* icons_ = nullptr;
  ExtensionStats ext_stats_;
  std::shared_ptr<FileColorizer> colorizer_;
  std::vector<std::u16string> drive_entry_texts_;  // the treemap's names of drive roots
  // The preview of the running scan the views show; kept until they have let go of it.
  std::shared_ptr<const ScanPreview> shown_preview_;

  // Source list and the current scan.
  std::vector<SourceEntry> entries_;
  std::vector<std::string> user_folders_;
  std::string CurrentDrive;
  std::vector<TDiskSizeInfo> ds;
  // Shared with the views that start jobs of their own, which may outlive the window's
  // members while Qt deletes them.
  std::shared_ptr<ScanSession> session_;
  uint64_t results_generation_ = 0;  // counts the scans that replaced the records
  ScanSession::Ticket file_types_job_ = 0;
  bool file_types_again_ = false;  // the statistics were asked for again meanwhile
  bool shown_has_root_ = false;    // what the information panel last read of the records
  uint64_t shown_root_alloc_ = 0;
  qint64 scan_started_ms_ = 0;
  qint64 last_progress_ms_ = 0;
  std::string scan_status_;
  std::vector<TreePathEntry> expanded_paths_;
  std::vector<TreePathEntry> selected_paths_;
  QString rescan_root_;
  std::string command_line_target_;
  // The filter texts applied to the loaded records, and those the running scan applies.
  QString window_caption_;  // the source's caption, which the title shows
  QString applied_include_;
  QString applied_exclude_;
  bool applied_full_path_ = true;
  QString scan_include_;
  QString scan_exclude_;
  bool scan_full_path_ = true;
  ScanSource command_line_source_;
  // The earlier scan compared with (kept across rescans until Clear Comparison), and the
  // comparison of the loaded records with it that the views show.
  std::string earlier_file_;
  std::shared_ptr<ScanDriver> earlier_records_;
  // The same earlier scan read again with the filter of the current records, and that
  // filter: the comparisons made under it share these records (read-only once filtered).
  std::shared_ptr<ScanDriver> filtered_earlier_;
  ComparisonFilter filtered_earlier_with_;
  std::shared_ptr<const EarlierScan> shown_comparison_;
  uint64_t comparison_generation_ = 0;  // a newer request or a clear drops older results
  QString pending_compare_;  // the command line's /compare, for the end of its first scan
  bool compare_option_taken_ = false;

  // Settings in use.
  SizeFormat size_format_;
  int tree_font_height_ = 12;
  int alt_row_colors_ = 0;
  int show_horizontal_lines_ = 0;
  bool show_max_modified_date_ = true;
  bool enable_double_click_open_ = true;
  bool enable_drag_drop_ = true;
  int monitor_file_system_ = 1;
  int gradient_enabled_ = 1;
  int uitheme_ = 0;
  bool cross_file_systems_ = false;
  ScanHistoryLimits history_limits_;
  TfrmSelectMultiple* select_multiple_ = nullptr;
  std::vector<SourceEntry> multiple_selection_;  // the sources of the last multiple scan

  // Administrator rights.
  bool elevated_ = false;
  WarningPanel* panWarning = nullptr;
  ElevatedRelaunch* relaunch_ = nullptr;
  bool dump_running_ = false;
  std::shared_ptr<ElevatedMftDump> elevated_dump_;
  qint64 last_dump_progress_ms_ = 0;

  // Desktop integration and updates.
  UpdateChecker* update_checker_ = nullptr;
  bool integration_running_ = false;  // an update of the desktop integration is under way
  bool integration_again_ = false;    // the option changed while it ran
  bool integration_report_ = false;   // the next run shows its failure
  UpdateBar* update_bar_ = nullptr;

  // File operations.
  // Change monitoring.
  std::vector<std::unique_ptr<TFolderMon>> Monitors;
  uint64_t monitor_generation_ = 0;  // removals of earlier monitors are dropped
  std::vector<PMFT_RECORD> DeletedNodesList;
  RecordPathFinder path_finder_;
  bool reaggregate_ = false;  // the folders-only cases need a full aggregation
  bool watch_limit_noticed_ = false;
  std::vector<bool> stale_sources_;
  QTimer* timRefreshTree = nullptr;
  QTimer* timNewDrive = nullptr;
  bool gathering_sources_ = false;
  std::unique_ptr<TDeviceWatch> device_watch_;
  std::vector<ScanSource> scanned_sources_;  // the sources of the last scan, in the order of m
  // The loaded scan was opened from the scan history (its items are read-only).
  bool scan_from_history_ = false;
  std::function<void(const QString&)> history_compare_;

  QByteArray DragDropFilename;  // the dropped file's exact bytes
  DesktopLauncher* launcher_ = nullptr;
  ItemLimit selection_limit_;  // what UpdateItemActions last disabled the actions for
  FileDeleter* deleter_ = nullptr;
  uint64_t delete_generation_ = 0;  // the results a running deletion was started on
  QTimer* timDoDragDrop = nullptr;
  FileDragSource* tree_drag_ = nullptr;
  FileDragSource* list_drag_ = nullptr;
};

}  // namespace quarvel
