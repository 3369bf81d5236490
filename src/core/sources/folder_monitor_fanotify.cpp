// fanotify: one mark on the whole file system of the folder. Each event names a directory by
// its file handle plus an entry name; the handle is opened through a descriptor on the same
// file system and its path read back from /proc/self/fd, and events outside the folder are
// dropped.
#include <fcntl.h>
#include <limits.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "core/sources/folder_monitor_backends.h"

namespace quarvel {
namespace {

// One rename event carrying both places (kernels from 5.17 on), else the two move halves.
constexpr uint64_t kRenameMask = FAN_DELETE | FAN_RENAME | FAN_ONDIR;
constexpr uint64_t kMoveMask = FAN_DELETE | FAN_MOVED_FROM | FAN_MOVED_TO | FAN_ONDIR;

constexpr size_t kReadBufferBytes = 64 * 1024;

std::runtime_error SystemError(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

uint64_t FsidOf(const struct statfs& st) {
  uint32_t words[2];
  static_assert(sizeof(words) == sizeof(st.f_fsid));
  std::memcpy(words, &st.f_fsid, sizeof(words));
  return static_cast<uint64_t>(words[0]) | (static_cast<uint64_t>(words[1]) << 32);
}

class FanotifyBackend : public TFolderMon::Backend {
 public:
  // folder is a real path (no symbolic links), as /proc/self/fd shows directories.
  FanotifyBackend(const std::string& folder, bool subfolders)
      : subfolders_(subfolders), root_(folder) {
    fd_ = fanotify_init(FAN_CLASS_NOTIF | FAN_REPORT_DFID_NAME | FAN_CLOEXEC | FAN_NONBLOCK,
                        O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw SystemError("fanotify_init");
    unsigned mark = FAN_MARK_ADD | FAN_MARK_FILESYSTEM;
    if (fanotify_mark(fd_, mark, kRenameMask, AT_FDCWD, root_.c_str()) != 0 &&
        (errno != EINVAL || fanotify_mark(fd_, mark, kMoveMask, AT_FDCWD, root_.c_str()) != 0)) {
      auto error = SystemError("fanotify_mark " + root_);
      ::close(fd_);
      throw error;
    }
    mount_fd_ = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct statfs st {};
    if (mount_fd_ < 0 || ::fstatfs(mount_fd_, &st) != 0) {
      auto error = SystemError(root_);
      if (mount_fd_ >= 0) ::close(mount_fd_);
      ::close(fd_);
      throw error;
    }
    fsid_ = FsidOf(st);
  }
  ~FanotifyBackend() override {
    ::close(mount_fd_);
    ::close(fd_);
  }

  int Fd() const override { return fd_; }

  bool Prepare(const std::function<bool()>&, size_t& watched, size_t& wanted) override {
    watched = wanted = 1;
    return true;
  }

  bool ReadEvents(std::vector<TFolderItemInfo>& items, bool& overflow) override {
    std::vector<TFanotifyEvent> events;
    const bool ok = DrainNotifications(
        fd_, buffer_, [&](std::span<const uint8_t> bytes) { DecodeFanotifyEvents(bytes, events); });
    // The events of one read mostly name the same few folders (a removed tree): resolve each
    // handle once.
    std::unordered_map<std::string, std::optional<std::string>> resolved;
    FanotifyEventsToItems(
        events,
        [&](const TFanotifyDir& dir, std::string& path) {
          if (dir.Fsid != fsid_) return false;
          auto [entry, added] = resolved.try_emplace(dir.Handle);
          if (added) entry->second = PathOfHandle(dir.Handle);
          if (!entry->second) return false;
          path = *entry->second;
          return true;
        },
        root_, subfolders_, items, overflow);
    return ok;
  }

 private:
  // The current path of the directory with that handle; nothing when it is gone or removed.
  std::optional<std::string> PathOfHandle(const std::string& handle) const {
    std::vector<uint64_t> storage((handle.size() + sizeof(uint64_t) - 1) / sizeof(uint64_t));
    std::memcpy(storage.data(), handle.data(), handle.size());
    int dir_fd = open_by_handle_at(mount_fd_, reinterpret_cast<file_handle*>(storage.data()),
                                   O_PATH | O_CLOEXEC);
    if (dir_fd < 0) return std::nullopt;
    std::optional<std::string> path;
    struct stat st {};
    // A directory that was removed meanwhile has no links; its removal is reported by its
    // parent, and readlink would show "... (deleted)".
    if (::fstat(dir_fd, &st) == 0 && st.st_nlink > 0) {
      char link[PATH_MAX];
      std::string proc = "/proc/self/fd/" + std::to_string(dir_fd);
      ssize_t length = ::readlink(proc.c_str(), link, sizeof(link));
      if (length > 0 && static_cast<size_t>(length) < sizeof(link) && link[0] == '/')
        path.emplace(link, static_cast<size_t>(length));
    }
    ::close(dir_fd);
    return path;
  }

  bool subfolders_;
  std::string root_;
  int fd_ = -1;
  int mount_fd_ = -1;
  uint64_t fsid_ = 0;
  std::vector<uint64_t> buffer_ = std::vector<uint64_t>(kReadBufferBytes / sizeof(uint64_t));
};

}  // namespace

std::unique_ptr<TFolderMon::Backend> MakeFanotifyBackend(const std::string& folder,
                                                         bool subfolders) {
  return std::make_unique<FanotifyBackend>(folder, subfolders);
}

}  // namespace quarvel
