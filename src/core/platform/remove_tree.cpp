#include "core/platform/remove_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string_view>

namespace quarvel {
namespace {

// Folders deeper than this many levels below the current one have their descriptor closed
// and are reopened through ".." on the way back up, so any depth fits the descriptor limit.
constexpr size_t kMaxOpenFolders = 64;

// "/a//b/" -> "/a/b"; "/" stays "/".
std::string CleanPath(const std::string& path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// An absolute path naming an item below the root, without "." or ".." steps (which would
// make the item something else than the text says once links are involved).
bool IsRemovableTarget(const std::string& path) {
  if (path.size() < 2 || path.front() != '/') return false;
  size_t start = 1;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string_view step(path.data() + start, end - start);
    if (step.empty() || step == "." || step == "..") return false;
    start = end + 1;
  }
  return true;
}

// Whether a strict ancestor of the path (the root included) is in `listed`.
bool HasListedAncestor(const std::string& path, const std::set<std::string>& listed) {
  if (path.size() <= 1) return false;
  for (size_t slash = path.rfind('/'); slash != std::string::npos;
       slash = slash == 0 ? std::string::npos : path.rfind('/', slash - 1)) {
    if (listed.count(slash == 0 ? std::string("/") : path.substr(0, slash)) != 0) return true;
  }
  return false;
}

struct ItemInfo {
  mode_t mode = 0;
  uint64_t size = 0;
  dev_t dev = 0;
  ino_t ino = 0;
  uint64_t mount_id = 0;    // 0 when the kernel does not report it
  bool mount_root = false;  // the kernel says a mount's root is here
};

// statx without following a final link or triggering an automount. Returns errno, 0 on success.
int ReadInfo(int dirfd, const char* name, int extra_flags, ItemInfo& info) {
  struct statx stx {};
  const unsigned mask = STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE | STATX_MNT_ID;
  if (::statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | extra_flags, mask, &stx) != 0) {
    return errno;
  }
  info.mode = stx.stx_mode;
  info.size = stx.stx_size;
  info.dev = makedev(stx.stx_dev_major, stx.stx_dev_minor);
  info.ino = stx.stx_ino;
  info.mount_id = (stx.stx_mask & STATX_MNT_ID) != 0 ? stx.stx_mnt_id : 0;
  info.mount_root = (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                    (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  return 0;
}

// Another file system (or a bind mount) is mounted on the folder: entering it would touch
// things that are not inside the selection.
bool IsOtherMount(const ItemInfo& folder, const ItemInfo& parent) {
  if (folder.mount_root || folder.dev != parent.dev) return true;
  return folder.mount_id != 0 && parent.mount_id != 0 && folder.mount_id != parent.mount_id;
}

bool SameItem(const ItemInfo& a, const ItemInfo& b) {
  return a.dev == b.dev && a.ino == b.ino;
}

// The names in an open folder, "." and ".." left out; errno on failure.
int ReadNames(int fd, std::vector<std::string>& names) {
  int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return errno;
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    int err = errno;
    ::close(copy);
    return err;
  }
  errno = 0;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name(entry->d_name);
    if (name != "." && name != "..") names.emplace_back(name);
    errno = 0;
  }
  int err = errno;
  ::closedir(dir);
  return err;
}

class Remover {
 public:
  explicit Remover(const RemoveOptions& options) : options_(options) {}

  // Removes one cleaned path with everything below it; false when cancelled.
  bool RemoveTop(const std::string& path);

  RemoveResult& result() { return result_; }

 private:
  struct Folder {
    int fd = -1;  // -1 while closed to save descriptors
    ItemInfo info;
    std::string name;  // in its parent
    std::vector<std::string> names;
    size_t next = 0;
    size_t path_length = 0;  // path_ up to and including this folder's name
    bool keep = false;       // something inside stayed, so the folder stays too
  };

  bool Cancelled() const {
    return options_.cancel != nullptr && options_.cancel->load(std::memory_order_relaxed);
  }
  void Fail(RemoveFailure::Kind kind, int error, std::string reason) {
    result_.failures.push_back({path_, kind, error, std::move(reason)});
    if (!stack_.empty()) stack_.back().keep = true;
  }
  void FailSystem(int error) { Fail(RemoveFailure::Kind::kSystem, error, std::strerror(error)); }
  void Removed(uint64_t bytes) {
    ++result_.items_removed;
    result_.bytes_removed += bytes;
    if (options_.on_progress) {
      options_.on_progress({result_.items_removed, result_.bytes_removed, path_});
    }
  }

  void HandleEntry(int dirfd, const ItemInfo& parent, const std::string& name, bool top);
  bool FinishFolder(int base_fd);
  void CloseAll();

  const RemoveOptions& options_;
  RemoveResult result_;
  std::vector<Folder> stack_;
  std::string path_;  // the item being handled
};

// A file or link is unlinked; a folder is opened and pushed, to be emptied by RemoveTop.
void Remover::HandleEntry(int dirfd, const ItemInfo& parent, const std::string& name, bool top) {
  ItemInfo info;
  if (int err = ReadInfo(dirfd, name.c_str(), 0, info); err != 0) {
    // Something inside that vanished meanwhile is gone as asked; a missing selection is told.
    if (err != ENOENT || top) FailSystem(err);
    return;
  }
  if (!S_ISDIR(info.mode)) {
    if (::unlinkat(dirfd, name.c_str(), 0) != 0) {
      if (errno != ENOENT || top) FailSystem(errno);
      return;
    }
    Removed(S_ISREG(info.mode) ? info.size : 0);
    return;
  }
  if (IsOtherMount(info, parent)) {
    Fail(RemoveFailure::Kind::kMountPoint, 0,
         "another file system is mounted here; it was not entered");
    return;
  }
  int fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    FailSystem(errno);
    return;
  }
  // What was opened must be what was looked at, and still on the parent's mount.
  ItemInfo opened;
  if (int err = ReadInfo(fd, "", AT_EMPTY_PATH, opened); err != 0) {
    ::close(fd);
    FailSystem(err);
    return;
  }
  if (!SameItem(opened, info) || IsOtherMount(opened, parent)) {
    ::close(fd);
    Fail(RemoveFailure::Kind::kChanged, 0, "the folder changed while it was being removed");
    return;
  }
  Folder folder;
  folder.fd = fd;
  folder.info = opened;
  folder.name = name;
  folder.path_length = path_.size();
  if (int err = ReadNames(fd, folder.names); err != 0) {
    ::close(fd);
    FailSystem(err);
    return;
  }
  stack_.push_back(std::move(folder));
  if (stack_.size() > kMaxOpenFolders) {
    Folder& far = stack_[stack_.size() - 1 - kMaxOpenFolders];
    if (far.fd >= 0) {
      ::close(far.fd);
      far.fd = -1;
    }
  }
}

// Removes the emptied innermost folder and pops it. False when its parent could not be
// found again, which ends the whole item.
bool Remover::FinishFolder(int base_fd) {
  Folder& done = stack_.back();
  path_.resize(done.path_length);
  int parent_fd = base_fd;
  if (stack_.size() >= 2) {
    Folder& parent = stack_[stack_.size() - 2];
    if (parent.fd < 0) {
      parent.fd = ::openat(done.fd, "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      ItemInfo found;
      if (parent.fd < 0 || ReadInfo(parent.fd, "", AT_EMPTY_PATH, found) != 0 ||
          !SameItem(found, parent.info)) {
        path_.resize(parent.path_length);
        Fail(RemoveFailure::Kind::kChanged, 0, "the folder changed while it was being removed");
        return false;
      }
    }
    parent_fd = parent.fd;
  }
  ::close(done.fd);
  done.fd = -1;
  const bool keep = done.keep;
  const std::string name = std::move(done.name);
  stack_.pop_back();
  if (keep) {
    if (!stack_.empty()) stack_.back().keep = true;
    return true;
  }
  if (::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) != 0) {
    if (errno != ENOENT) FailSystem(errno);
    return true;
  }
  Removed(0);
  return true;
}

void Remover::CloseAll() {
  for (Folder& folder : stack_) {
    if (folder.fd >= 0) ::close(folder.fd);
  }
  stack_.clear();
}

bool Remover::RemoveTop(const std::string& path) {
  path_ = path;
  if (!IsRemovableTarget(path)) {
    Fail(RemoveFailure::Kind::kBadPath, 0, "not a path that can be removed");
    return true;
  }
  if (Cancelled()) return false;
  const size_t slash = path.rfind('/');
  const std::string parent_path = slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = path.substr(slash + 1);
  // Links in the parent's path are followed: the item is where the path says it is.
  int base_fd = ::open(parent_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (base_fd < 0) {
    FailSystem(errno);
    return true;
  }
  ItemInfo base;
  if (int err = ReadInfo(base_fd, "", AT_EMPTY_PATH, base); err != 0) {
    ::close(base_fd);
    FailSystem(err);
    return true;
  }
  HandleEntry(base_fd, base, name, true);
  bool cancelled = false;
  while (!stack_.empty()) {
    Folder& folder = stack_.back();
    if (folder.next < folder.names.size()) {
      if (Cancelled()) {
        cancelled = true;
        break;
      }
      // Copies: HandleEntry may push onto the stack, which moves the folders.
      const std::string entry = std::move(folder.names[folder.next++]);
      const ItemInfo parent = folder.info;
      path_.resize(folder.path_length);
      path_ += '/';
      path_ += entry;
      HandleEntry(folder.fd, parent, entry, false);
    } else if (!FinishFolder(base_fd)) {
      break;
    }
  }
  CloseAll();
  ::close(base_fd);
  return !cancelled;
}

}  // namespace

std::vector<std::string> OutermostPaths(const std::vector<std::string>& paths) {
  std::vector<std::string> cleaned;
  cleaned.reserve(paths.size());
  for (const std::string& path : paths) cleaned.push_back(CleanPath(path));
  const std::set<std::string> listed(cleaned.begin(), cleaned.end());
  std::set<std::string> taken;
  std::vector<std::string> out;
  for (const std::string& path : cleaned) {
    if (HasListedAncestor(path, listed) || !taken.insert(path).second) continue;
    out.push_back(path);
  }
  return out;
}

RemoveResult RemovePaths(const std::vector<std::string>& paths, const RemoveOptions& options) {
  Remover remover(options);
  for (const std::string& path : OutermostPaths(paths)) {
    if (!remover.RemoveTop(path)) {
      remover.result().cancelled = true;
      break;
    }
  }
  return std::move(remover.result());
}

}  // namespace quarvel
