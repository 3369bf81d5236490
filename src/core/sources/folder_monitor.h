// TFolderMon: watches one scanned folder and everything below it for items that disappear
// (removed, or moved out of the tree) and reports them in batches.
//
// Two ways of watching, chosen when the monitor is activated:
// - fanotify on the whole file system of the folder (one mark, no per-folder cost), when the
//   process may use it (CAP_SYS_ADMIN) and the kernel and file system support directory file
//   handles; events outside the folder are dropped;
// - otherwise inotify on every folder of the scan (handed in by the caller, see
//   ScannedFolderPaths), as many as the per-user watch budget allows, shallow ones first.
//
// Threads: Activate starts one worker thread that waits in poll() on the notification
// descriptor and a stop descriptor; Deactivate wakes it and joins it, so it returns promptly
// whatever happens in the folder. Every On... event except OnActivated and OnDeactivated runs
// on that worker thread; set the handlers before Activate, and a handler must not call
// Deactivate or destroy the monitor.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/sources/folder_events.h"

namespace quarvel {

class TNTFS_FILES;

enum class TFolderMonBackend {
  Auto,      // fanotify when it can be used, else inotify
  Inotify,   // inotify only (also what Auto falls back to)
  Fanotify,  // fanotify only; Activate fails when it cannot be used
};

class TFolderMon {
 public:
  // The changes of one read of the kernel's queue, in the order they happened.
  using TFolderChangeEvent =
      std::function<void(TFolderMon& sender, const std::vector<TFolderItemInfo>& items)>;
  using TNotifyEvent = std::function<void(TFolderMon& sender)>;
  // inotify could watch only the first `watched` of the `wanted` folders (the watch budget or
  // the kernel's per-user limit ran out). Called once per activation, before any change.
  using TWatchLimitEvent = std::function<void(TFolderMon& sender, size_t watched, size_t wanted)>;

  TFolderMon();
  ~TFolderMon();  // deactivates first
  TFolderMon(const TFolderMon&) = delete;
  TFolderMon& operator=(const TFolderMon&) = delete;

  // Starts watching; nothing when already active. Throws std::runtime_error with
  // "Please supply valid/existing folder" when the folder is not an existing folder, and
  // with the system's reason when no way of watching can be set up.
  void Activate();
  // Stops watching and joins the worker; nothing when inactive.
  void Deactivate();
  bool Active() const { return FWorker.joinable(); }
  void SetActive(bool active) { active ? Activate() : Deactivate(); }

  // The folder to watch (an absolute path). Changing it while active throws.
  const std::string& Folder() const { return FFolder; }
  void SetFolder(const std::string& folder);
  // Watch the whole subtree (default) or the folder's own entries only. Changing it while
  // active throws.
  bool MonitorSubFolders() const { return FMonitorSubFolders; }
  void SetMonitorSubFolders(bool subfolders);
  // The folders inotify watches, relative to the folder ("" is the folder itself), shallow
  // ones first: the scan's folders (ScannedFolderPaths), so the disk is not walked again.
  // Empty means the folder itself only. Read at activation.
  void SetFolders(std::vector<std::string> relative_folders) {
    FFolders = std::move(relative_folders);
  }
  // Whether inotify also watches listed folders on other file systems than the folder's own
  // (mount points below it). fanotify covers only the folder's own file system.
  void SetCrossFileSystems(bool cross) { FCrossFileSystems = cross; }
  // How many inotify watches this monitor may use; 0 (default) reads InotifyWatchBudget().
  void SetWatchBudget(size_t budget) { FWatchBudget = budget; }
  void SetBackend(TFolderMonBackend backend) { FBackend = backend; }

  // While active: the way the folder is watched (Inotify or Fanotify).
  TFolderMonBackend ActiveBackend() const { return FActiveBackend; }
  // Waits until the worker has set up every watch it can (inotify adds the folders on the
  // worker thread) and OnWatchLimit has run. False when that did not happen within timeout or
  // the monitor is inactive.
  bool WaitUntilWatching(std::chrono::milliseconds timeout);
  // Folders inotify watches (1 for fanotify, whose one mark covers them all).
  size_t WatchedFolderCount() const { return FWatchedCount.load(); }

  TFolderChangeEvent OnFolderChange;
  // The kernel's queue overflowed: changes were lost, the results may be stale.
  TNotifyEvent OnOverflow;
  TWatchLimitEvent OnWatchLimit;
  TNotifyEvent OnActivated, OnDeactivated;

  class Backend;  // one way of watching (folder_monitor_backends.h)

 private:
  void Run(Backend* backend);
  void SetWatching();

  std::string FFolder;
  bool FMonitorSubFolders = true;
  bool FCrossFileSystems = false;
  size_t FWatchBudget = 0;
  TFolderMonBackend FBackend = TFolderMonBackend::Auto;
  std::vector<std::string> FFolders;

  TFolderMonBackend FActiveBackend = TFolderMonBackend::Auto;
  std::unique_ptr<Backend> FActive;
  int FStopFd = -1;
  std::thread FWorker;
  std::atomic<size_t> FWatchedCount{0};
  std::mutex FWatchingMutex;
  std::condition_variable FWatchingChanged;
  bool FWatching = false;
};

// The folders of a scan as relative paths for TFolderMon::SetFolders: "" (the root) first,
// then every other folder below the root that is not marked deleted, by depth and then by
// path, so a short watch budget covers the top of the tree. Names are file-name bytes.
std::vector<std::string> ScannedFolderPaths(const TNTFS_FILES& files);

// The inotify watches one monitor may use: /proc/sys/fs/inotify/max_user_watches less a
// margin for other programs of the user (a tenth, at least 1024); 8192 less the margin when
// the limit cannot be read.
size_t InotifyWatchBudget();

}  // namespace quarvel
