// Watching what was scanned: a folder monitor per source reports removals, which mark the
// records deleted and take them out of their folders' totals; a refresh 250 ms after the
// last removal repaints the tree, frames the removed items on the treemap and brings every
// other view to the new totals (RefreshResultViews). A device watch rebuilds the source list
// when file systems or USB devices come and go.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QTimer>
#include <QTreeView>
#include <filesystem>

#include "core/filters/filter.h"
#include "core/model/deleted_totals.h"
#include "core/model/ntfs_files.h"
#include "core/platform/debug_log.h"
#include "core/platform/fs_names.h"
#include "gui/search/file_search_page.h"
#include "gui/session/scan_controller.h"
#include "gui/system/post_to.h"
#include "gui/system/qt_text.h"
#include "gui/tree/folder_tree_item_model.h"
#include "gui/tree/folder_tree_view.h"
#include "gui/treemap/treemap_view.h"
#include "gui/types/file_types_view.h"
#include "gui/window/main_window.h"

namespace quarvel {

void TfrmQuarvelMain::CreateMonitoring() {
  timRefreshTree = new QTimer(this);
  timRefreshTree->setObjectName(QStringLiteral("timRefreshTree"));
  timRefreshTree->setSingleShot(true);
  timRefreshTree->setInterval(250);
  connect(timRefreshTree, &QTimer::timeout, this, &TfrmQuarvelMain::timRefreshTreeTimer);
  timNewDrive = new QTimer(this);
  timNewDrive->setObjectName(QStringLiteral("timNewDrive"));
  timNewDrive->setSingleShot(true);
  timNewDrive->setInterval(1000);
  connect(timNewDrive, &QTimer::timeout, this, &TfrmQuarvelMain::timNewDriveTimer);

  device_watch_ = std::make_unique<TDeviceWatch>();
  try {
    // The watch's thread only restarts the timer, through the event loop: a burst of
    // changes gives one rebuild a second after the last.
    device_watch_->Start(
        [this](TDeviceChange) { PostTo(timNewDrive, [timer = timNewDrive] { timer->start(); }); });
  } catch (const std::exception& e) {
    DebugLog(std::string("Device watch: ") + e.what());
  }
}

size_t TfrmQuarvelMain::ActiveMonitorCount() const {
  size_t active = 0;
  for (const auto& monitor : Monitors) active += monitor->Active() ? 1 : 0;
  return active;
}

void TfrmQuarvelMain::StopFolderMonitors() {
  ++monitor_generation_;
  for (auto& monitor : Monitors) {
    try {
      monitor->Deactivate();
    } catch (const std::exception&) {
    }
  }
  Monitors.clear();
  DeletedNodesList.clear();
}

void TfrmQuarvelMain::StartFolderMonitors() {
  StopFolderMonitors();
  path_finder_.Reset();
  if (monitor_file_system_ == 0 || ScanInProgress() || !session_->Loaded()) return;
  const auto& sources = session_->Scan().driver().sources();
  stale_sources_.assign(sources.size(), false);
  // What each monitor watches. The scan's folders are listed on a worker (a million files
  // hold some hundred thousand folders); the monitors start when that is done, unless the
  // results changed meanwhile.
  struct Plan {
    size_t source = 0;
    std::string folder;
    const TNTFS_FILES* files = nullptr;
    std::vector<std::string> folders;
  };
  auto plans = std::make_shared<std::vector<Plan>>();
  for (size_t i = 0; i < sources.size() && i < scanned_sources_.size(); ++i) {
    const TNTFS_FILES* m = sources[i].get();
    // Dumps, file lists and devices are no folders of this machine.
    const SourceKind kind = scanned_sources_[i].kind;
    if (m == nullptr || m->MFTRoot == nullptr ||
        (kind != SourceKind::kFolder && kind != SourceKind::kNtfsVolume)) {
      continue;
    }
    // The root's path is what the records' paths begin with; an NTFS volume read from its
    // device is watched only where it is mounted under that name.
    const std::string folder = Utf16ToFileName(GetRecordPath(m->MFTRoot));
    std::error_code error;
    if (folder.empty() || folder.front() != '/' || !std::filesystem::is_directory(folder, error)) {
      continue;
    }
    plans->push_back({i, folder, m, {}});
  }
  if (plans->empty()) return;
  const uint64_t generation = monitor_generation_;
  session_->Read(
      [plans](const LeasedRecords&, std::stop_token) {
        for (Plan& plan : *plans) plan.folders = ScannedFolderPaths(*plan.files);
      },
      [this, plans, generation] {
        if (generation != monitor_generation_ || !session_->Loaded() || ScanInProgress()) return;
        for (Plan& plan : *plans)
          StartFolderMonitor(plan.source, plan.folder, std::move(plan.folders));
        emit monitorsStarted();
      });
}

void TfrmQuarvelMain::StartFolderMonitor(size_t source, const std::string& folder,
                                         std::vector<std::string> folders) {
  const uint64_t generation = monitor_generation_;
  auto monitor = std::make_unique<TFolderMon>();
  monitor->SetFolder(folder);
  monitor->SetFolders(std::move(folders));
  monitor->SetCrossFileSystems(cross_file_systems_);
  monitor->OnFolderChange = [this, generation, folder](TFolderMon&,
                                                       const std::vector<TFolderItemInfo>& items) {
    std::vector<std::string> removed;
    for (const TFolderItemInfo& item : items) {
      if (item.Action == faRemoved) removed.push_back(item.Name);
    }
    if (removed.empty()) return;
    PostTo(this,
           [this, generation, folder, removed] { FolderRemovals(generation, folder, removed); });
  };
  monitor->OnOverflow = [this, generation, source](TFolderMon&) {
    PostTo(this, [this, generation, source] {
      if (generation != monitor_generation_ || source >= stale_sources_.size() ||
          stale_sources_[source]) {
        return;
      }
      // Removals were lost: the result may show items that are gone.
      stale_sources_[source] = true;
      if (MessageDlg(Tr("Too many changes at once: some removals were not seen, so the "
                        "result may be out of date. Scan again now?"),
                     QMessageBox::Warning,
                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
        actScanExecute(ScanTrigger::kRescan);
      }
    });
  };
  monitor->OnWatchLimit = [this](TFolderMon&, size_t watched, size_t wanted) {
    PostTo(this, [this, watched, wanted] {
      if (watch_limit_noticed_) return;
      watch_limit_noticed_ = true;
      MessageDlg(Tr("Only %1 of the %2 scanned folders can be watched for removals: the "
                    "system's limit of watches (fs.inotify.max_user_watches) is reached.")
                     .arg(watched)
                     .arg(wanted),
                 QMessageBox::Information, QMessageBox::Ok);
    });
  };
  try {
    monitor->Activate();
  } catch (const std::exception& e) {
    DebugLog("Folder monitor " + folder + ": " + e.what());
    return;
  }
  Monitors.push_back(std::move(monitor));
}

void TfrmQuarvelMain::FolderRemovals(uint64_t generation, const std::string& folder,
                                     const std::vector<std::string>& names) {
  if (generation != monitor_generation_ || ScanInProgress()) return;
  // The folders' totals change under a write lease: at once when no job reads the records,
  // else as soon as those asked for before are done (a sort, a sweep, the treemap's layout).
  session_->WriteHere([this, generation, folder, names] {
    if (generation != monitor_generation_ || ScanInProgress()) return;
    const std::vector<PMFT_RECORD> roots = SourceRoots(LoadedSources());
    const std::u16string folder_text = FileNameToUtf16(folder);
    const bool folders_only = FoldersOnlyFilterActiveNow();
    bool marked = false;
    for (const std::string& name : names) {
      const size_t before = DeletedNodesList.size();
      if (!MarkRemovedPath(roots, folder_text, FileNameToUtf16(name), DeletedNodesList,
                           &path_finder_)) {
        continue;
      }
      marked = true;
      if (folders_only) {
        reaggregate_ = true;
        continue;
      }
      // Only the top of each newly marked subtree leaves its folders: what is below it went
      // with it.
      for (size_t i = before; i < DeletedNodesList.size(); ++i) {
        const TMFT_RECORD& r = *DeletedNodesList[i];
        if (r.ParentMFTRec == nullptr || !r.ParentMFTRec->Deleted) {
          SubtractDeletedFromAncestors(r, DeletedTotalsRules{});
        }
      }
    }
    if (marked) timRefreshTree->start();  // a burst of removals gives one refresh, 250 ms later
  });
}

void TfrmQuarvelMain::timRefreshTreeTimer() {
  timRefreshTree->stop();
  if (!session_->Loaded() || ScanInProgress()) return;
  if (reaggregate_) {
    // A folders-only view counts folders from their own sizes: aggregate anew, as a filter
    // does (the records stay marked), in its turn after the jobs that read the records.
    reaggregate_ = false;
    DeletedNodesList.clear();
    actApplyFilterExecute();
    return;
  }
  // The tree and the treemap's frames at once; the views whose figures need a sweep or a
  // drawing follow from their workers.
  tree_model_->RefreshValues();
  file_page_->View()->viewport()->update();
  UpdateSelectionSummary();
  treemap_->FrameDeleted({DeletedNodesList.begin(), DeletedNodesList.end()});
  DeletedNodesList.clear();
  RefreshResultViews();
}

void TfrmQuarvelMain::timNewDriveTimer() {
  timNewDrive->stop();
  if (ScanInProgress() || gathering_sources_) {
    timNewDrive->start();  // the list is rebuilt after the scan
    return;
  }
  // Mount table, block devices and portable devices are read on a worker: listing a phone
  // opens a session with it.
  gathering_sources_ = true;
  LoadUserFolders();
  auto gathered = std::make_shared<SourceListInput>();
  // Reaches no record: it holds up no scan.
  session_->Run([folders = user_folders_,
                 gathered](std::stop_token) { *gathered = GatherSourceListInput(folders); },
                [this, gathered] {
                  gathering_sources_ = false;
                  if (ScanInProgress()) {
                    timNewDrive->start();
                    return;
                  }
                  QStringList before;
                  for (const SourceEntry& entry : entries_) before << ToQString(entry.path);
                  const bool had_selection = cbDrive->currentIndex() >= 0;
                  RefreshDriveList(std::move(*gathered));
                  if (!had_selection) {
                    // A file system that just appeared becomes the selection, without
                    // starting a scan.
                    for (size_t i = 0; i < entries_.size(); ++i) {
                      const SourceEntry& entry = entries_[i];
                      if ((entry.kind == kSourceKindDrive || entry.kind == kSourceKindNtfsDrive ||
                           entry.kind == kSourceKindDevice) &&
                          !before.contains(ToQString(entry.path))) {
                        cbDrive->setCurrentIndex(static_cast<int>(i));
                        break;
                      }
                    }
                  }
                  UpdateSourceInfo();
                });
}

}  // namespace quarvel
