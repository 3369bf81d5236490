// inotify: one watch per scanned folder, each reporting the removals and moves of its own
// entries. Watches are added shallow folders first until the budget runs out. A folder moved
// inside the tree keeps its watch under its old path, which is where the scan's records still
// show it, so a later removal in it still names the records' item.
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

#include "core/sources/folder_monitor_backends.h"

namespace quarvel {
namespace {

// Entries removed or moved out, and the watched folder itself going away; never follow a
// symbolic link, and only watch folders.
constexpr uint32_t kWatchMask = IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                IN_MOVE_SELF | IN_DONT_FOLLOW | IN_ONLYDIR | IN_EXCL_UNLINK;

// Several full events per read; the kernel needs room for at least one with a long name.
constexpr size_t kReadBufferBytes = 64 * 1024;

// How many watches are added between two looks at the stop request.
constexpr size_t kStopCheckInterval = 256;

std::runtime_error SystemError(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

class InotifyBackend : public TFolderMon::Backend {
 public:
  InotifyBackend(const std::string& folder, std::vector<std::string> folders, size_t budget,
                 bool cross_file_systems, bool subfolders)
      : folder_(folder),
        folders_(std::move(folders)),
        budget_(budget),
        cross_file_systems_(cross_file_systems),
        subfolders_(subfolders) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) throw SystemError("inotify_init1");
    struct stat st {};
    if (::stat(folder_.c_str(), &st) != 0) {
      auto error = SystemError(folder_);
      ::close(fd_);
      throw error;
    }
    root_dev_ = st.st_dev;
    root_wd_ = inotify_add_watch(fd_, folder_.c_str(), kWatchMask);
    if (root_wd_ < 0) {
      auto error = SystemError("inotify_add_watch " + folder_);
      ::close(fd_);
      throw error;
    }
    folder_of_wd_[root_wd_] = "";
  }
  ~InotifyBackend() override { ::close(fd_); }

  int Fd() const override { return fd_; }

  bool Prepare(const std::function<bool()>& stop_requested, size_t& watched,
               size_t& wanted) override {
    watched = 1;
    wanted = 1;
    if (!subfolders_) return true;
    for (const std::string& rel : folders_)
      if (!rel.empty()) ++wanted;
    size_t tried = 0;
    for (const std::string& rel : folders_) {
      if (rel.empty()) continue;
      if (++tried % kStopCheckInterval == 0 && stop_requested()) return false;
      if (watched >= budget_) break;
      std::string path = folder_ == "/" ? "/" + rel : folder_ + "/" + rel;
      if (!cross_file_systems_) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || st.st_dev != root_dev_) {
          --wanted;  // gone since the scan, or another file system
          continue;
        }
      }
      int wd = inotify_add_watch(fd_, path.c_str(), kWatchMask);
      if (wd < 0) {
        if (errno == ENOSPC) break;  // the kernel's per-user limit
        --wanted;                    // gone, no folder any more, or not readable
        continue;
      }
      if (folder_of_wd_.emplace(wd, rel).second) {
        ++watched;
      } else {
        --wanted;  // the same folder once more (a bind mount inside the tree)
      }
    }
    return true;
  }

  bool ReadEvents(std::vector<TFolderItemInfo>& items, bool& overflow) override {
    std::vector<TInotifyEvent> events;
    const bool ok = DrainNotifications(
        fd_, buffer_, [&](std::span<const uint8_t> bytes) { DecodeInotifyEvents(bytes, events); });
    InotifyEventsToItems(
        events,
        [this](int wd) -> const std::string* {
          auto found = folder_of_wd_.find(wd);
          return found == folder_of_wd_.end() ? nullptr : &found->second;
        },
        root_wd_, items, overflow);
    // The kernel dropped these watches (their folder is gone).
    for (const TInotifyEvent& event : events)
      if (event.Mask & IN_IGNORED) folder_of_wd_.erase(event.Wd);
    return ok;
  }

 private:
  std::string folder_;
  std::vector<std::string> folders_;
  size_t budget_;
  bool cross_file_systems_;
  bool subfolders_;
  int fd_ = -1;
  int root_wd_ = -1;
  dev_t root_dev_ = 0;
  std::unordered_map<int, std::string> folder_of_wd_;
  std::vector<uint64_t> buffer_ = std::vector<uint64_t>(kReadBufferBytes / sizeof(uint64_t));
};

}  // namespace

std::unique_ptr<TFolderMon::Backend> MakeInotifyBackend(const std::string& folder,
                                                        std::vector<std::string> folders,
                                                        size_t budget, bool cross_file_systems,
                                                        bool subfolders) {
  return std::make_unique<InotifyBackend>(folder, std::move(folders), budget, cross_file_systems,
                                          subfolders);
}

}  // namespace quarvel
