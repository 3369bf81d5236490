/*
 * Drives the monitor's life cycle: Activate resolves the folder's real path, picks a backend
 * (fanotify unless inotify is forced, falling back to inotify when fanotify cannot be set up and
 * was not required), creates a stop eventfd and starts Run on a worker thread. Run lets the
 * backend prepare its watches, marks the monitor as watching, then polls the stop descriptor and
 * the backend's descriptor and hands each drained batch to the handlers. Deactivate signals the
 * eventfd, joins the worker, and only then frees the backend and closes the descriptor.
 */
#include "core/sources/folder_monitor.h"

#include <limits.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "core/sources/folder_monitor_backends.h"

namespace quarvel {
namespace {

// Runs a handler on the worker; an exception from it must not end the process.
template <typename Handler, typename... Args>
void CallHandler(const Handler& handler, Args&&... args) {
  // An empty handler is skipped; anything it throws is swallowed, since an exception escaping the
  // worker thread's function would call std::terminate.
  if (!handler) return;
  try {
    handler(std::forward<Args>(args)...);
  } catch (...) {
  }
}

}  // namespace

TFolderMon::TFolderMon() = default;

TFolderMon::~TFolderMon() {
  // A destructor is implicitly noexcept, so a throw out of Deactivate here would terminate the
  // process.
  try {
    Deactivate();
  } catch (...) {
  }
}

void TFolderMon::SetFolder(const std::string& folder) {
  if (folder == FFolder) return;
  if (Active())
    throw std::runtime_error(
        "Currently still actively monitoring a folder. Please deactivate before changing "
        "monitored folder.");
  FFolder = folder;
}

void TFolderMon::SetMonitorSubFolders(bool subfolders) {
  if (subfolders == FMonitorSubFolders) return;
  if (Active()) throw std::runtime_error("Please deactivate the monitor first");
  FMonitorSubFolders = subfolders;
}

void TFolderMon::Activate() {
  if (Active()) return;
  struct stat st {};
  char resolved[PATH_MAX];
  if (FFolder.empty() || ::stat(FFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
      !::realpath(FFolder.c_str(), resolved))
    throw std::runtime_error("Please supply valid/existing folder");
  // Both ways of watching compare and build paths from the folder's real path: inotify never
  // follows a symbolic link, and fanotify reports directories by their real path.
  std::string folder = resolved;

  std::unique_ptr<Backend> backend;
  TFolderMonBackend chosen = TFolderMonBackend::Fanotify;
  if (FBackend != TFolderMonBackend::Inotify) {
    try {
      backend = MakeFanotifyBackend(folder, FMonitorSubFolders);
    } catch (const std::runtime_error&) {
      // Only Auto gets here without rethrowing: its fanotify error is dropped and the inotify
      // branch below takes over.
      if (FBackend == TFolderMonBackend::Fanotify) throw;
    }
  }
  if (!backend) {
    size_t budget = FWatchBudget != 0 ? FWatchBudget : InotifyWatchBudget();
    backend = MakeInotifyBackend(folder, FFolders, budget, FCrossFileSystems, FMonitorSubFolders);
    chosen = TFolderMonBackend::Inotify;
  }
  // The eventfd is never read, so once Deactivate writes to it, it stays readable for every later
  // poll, both in stop_requested and in Run's loop.
  FStopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (FStopFd < 0) throw std::runtime_error(std::string("eventfd: ") + std::strerror(errno));
  {
    std::lock_guard lock(FWatchingMutex);
    // Reset before the worker starts, so WaitUntilWatching only sees this activation's worker set
    // it.
    FWatching = false;
  }
  FWatchedCount = 0;
  FActiveBackend = chosen;
  FActive = std::move(backend);
  // The worker gets a raw pointer; FActive outlives it because Deactivate joins before resetting
  // it.
  FWorker = std::thread(&TFolderMon::Run, this, FActive.get());
  CallHandler(OnActivated, *this);
}

void TFolderMon::Deactivate() {
  if (!Active()) return;
  uint64_t one = 1;
  // Adding 1 to the counter makes the eventfd readable and wakes the worker's poll; the write is
  // retried when a signal interrupts it.
  while (::write(FStopFd, &one, sizeof(one)) < 0 && errno == EINTR) {
  }
  FWorker.join();
  FActive.reset();
  ::close(FStopFd);
  FStopFd = -1;
  {
    std::lock_guard lock(FWatchingMutex);
    FWatching = false;
  }
  FActiveBackend = TFolderMonBackend::Auto;
  CallHandler(OnDeactivated, *this);
}

bool TFolderMon::WaitUntilWatching(std::chrono::milliseconds timeout) {
  std::unique_lock lock(FWatchingMutex);
  // Returns the predicate's final value, so a timeout yields false and a worker that never called
  // SetWatching, for example after an early return from Prepare, keeps it false.
  return FWatchingChanged.wait_for(lock, timeout, [this] { return FWatching; });
}

void TFolderMon::SetWatching() {
  {
    std::lock_guard lock(FWatchingMutex);
    FWatching = true;
  }
  FWatchingChanged.notify_all();
}

void TFolderMon::Run(Backend* backend) {
  // A zero timeout makes this a non-blocking check that Prepare can make between watches.
  auto stop_requested = [this] {
    pollfd stop{FStopFd, POLLIN, 0};
    return ::poll(&stop, 1, 0) > 0;
  };
  size_t watched = 0, wanted = 0;
  // False means a stop was requested during setup; the worker ends without SetWatching, and
  // Active() stays true until Deactivate joins it.
  if (!backend->Prepare(stop_requested, watched, wanted)) return;
  FWatchedCount = watched;
  // Reported before the monitor counts as watching, so whoever waits for that sees it.
  if (watched < wanted) CallHandler(OnWatchLimit, *this, watched, wanted);
  SetWatching();

  std::vector<TFolderItemInfo> items;
  for (;;) {
    pollfd fds[2] = {{FStopFd, POLLIN, 0}, {backend->Fd(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // A stop request wins even when events are also pending; those are not read.
    if (fds[0].revents != 0) return;
    if (fds[1].revents == 0) continue;
    items.clear();
    bool overflow = false;
    bool ok = backend->ReadEvents(items, overflow);
    if (!items.empty()) CallHandler(OnFolderChange, *this, items);
    if (overflow) CallHandler(OnOverflow, *this);
    // A descriptor that failed or hung up would wake the poll at once, for ever.
    if (!ok || (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL))) return;
  }
}

size_t InotifyWatchBudget() {
  size_t limit = 8192;
  std::ifstream in("/proc/sys/fs/inotify/max_user_watches");
  long long value = 0;
  if (in >> value && value > 0) limit = static_cast<size_t>(value);
  // E.g. 8192 gives a margin of max(819, 1024) = 1024 and a budget of 7168; 524288 gives 524288 -
  // 52428 = 471860; a limit of 1000 is not above its 1024 margin and yields 1.
  size_t margin = std::max<size_t>(limit / 10, 1024);
  return limit > margin ? limit - margin : 1;
}

bool DrainNotifications(int fd, std::vector<uint64_t>& buffer,
                        const std::function<void(std::span<const uint8_t>)>& decode) {
  for (;;) {
    // The uint64_t buffer keeps the bytes 8-byte aligned; each read's bytes are decoded on their
    // own, and EAGAIN ends the drain as success.
    const ssize_t got = ::read(fd, buffer.data(), buffer.size() * sizeof(buffer[0]));
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN;
    }
    if (got == 0) return true;
    decode(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(buffer.data()),
                                    static_cast<size_t>(got)));
  }
}

}  // namespace quarvel
