#include "core/platform/trash.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace quarvel {
namespace {

constexpr size_t kNameMax = 255;
constexpr std::string_view kInfoSuffix = ".trashinfo";
// How many numbered names are tried when the plain name is taken in the trash.
constexpr int kMaxNameTries = 100000;

std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == 0 || slash == std::string::npos) return "/";
  return path.substr(0, slash);
}

std::string Join(const std::string& folder, std::string_view name) {
  std::string path = folder == "/" ? std::string() : folder;
  path += '/';
  path += name;
  return path;
}

std::string SystemText(int error) {
  return std::strerror(error);
}

TrashOutcome Failed(int error, std::string reason) {
  TrashOutcome outcome;
  outcome.status = TrashOutcome::Status::kFailed;
  outcome.error = error;
  outcome.reason = std::move(reason);
  return outcome;
}

// The device of path, or of its nearest existing ancestor: a home trash not made yet will be
// made on that device.
std::optional<dev_t> DeviceOfNearest(std::string path) {
  for (;;) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return st.st_dev;
    if (path == "/") return std::nullopt;
    path = ParentOf(path);
  }
}

// Creates path and its missing parents with mode 700. Returns 0 or errno.
int MakeFolders(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  if (path != "/") {
    if (const int error = MakeFolders(ParentOf(path)); error != 0) return error;
  }
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  return 0;
}

// A folder of a trash: made with mode 700 when missing; it must then be a real folder (not a
// link) on `dev` and, when owner_uid is given, owned by that user. Empty, or why not.
std::string EnsurePrivateFolder(const std::string& path, dev_t dev,
                                std::optional<uid_t> owner_uid) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    return path + ": " + SystemText(errno);
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return path + ": " + SystemText(errno);
  if (!S_ISDIR(st.st_mode)) return path + " is not a folder";
  if (st.st_dev != dev) return path + " is on another file system";
  if (owner_uid && st.st_uid != *owner_uid) return path + " belongs to another user";
  return {};
}

// The highest folder above `path` (itself included) that is still on `dev`: the top folder of
// the file system holding the item.
std::string TopFolder(std::string path, dev_t dev) {
  while (path != "/") {
    const std::string parent = ParentOf(path);
    struct stat st {};
    if (::stat(parent.c_str(), &st) != 0 || st.st_dev != dev) return path;
    path = parent;
  }
  return path;
}

bool IsAtOrBelow(const std::string& path, const std::string& folder) {
  if (folder == "/") return true;
  return path == folder ||
         (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
          path[folder.size()] == '/');
}

// The name an item gets in the trash on the given try: the name itself, then "name.2",
// "name.3"... each cut so that its info file's name still fits the file system's limit.
std::string CandidateName(const std::string& name, int attempt) {
  const std::string suffix = attempt == 1 ? std::string() : "." + std::to_string(attempt);
  const size_t room = kNameMax - kInfoSuffix.size() - suffix.size();
  return (name.size() > room ? name.substr(0, room) : name) + suffix;
}

std::string DeletionDate(std::time_t now) {
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Renames without replacing an existing entry; where the file system cannot promise that
// (EINVAL), falls back to a plain rename after checking the name is still free.
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// The info file holds the lines a trash reader needs.
bool InfoFileComplete(const std::string& info_path) {
  const int fd = ::open(info_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  std::string text(8192, '\0');
  const ssize_t n = ::read(fd, text.data(), text.size());
  ::close(fd);
  if (n <= 0) return false;
  text.resize(static_cast<size_t>(n));
  return text.rfind("[Trash Info]\n", 0) == 0 && text.find("\nPath=") != std::string::npos &&
         text.find("\nDeletionDate=") != std::string::npos;
}

}  // namespace

TrashEnvironment TrashEnvironment::FromProcess() {
  TrashEnvironment env;
  env.uid = ::geteuid();
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    env.home = home;
  } else if (const passwd* pw = ::getpwuid(env.uid); pw != nullptr && pw->pw_dir != nullptr) {
    env.home = pw->pw_dir;
  }
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr) env.xdg_data_home = data;
  return env;
}

std::string TrashEnvironment::HomeTrash() const {
  std::string data;
  if (!xdg_data_home.empty() && xdg_data_home.front() == '/') {
    data = xdg_data_home;
  } else if (!home.empty() && home.front() == '/') {
    data = Join(home, ".local/share");
  }
  while (data.size() > 1 && data.back() == '/') data.pop_back();
  return data.empty() ? std::string() : Join(data, "Trash");
}

std::string EscapeTrashInfoPath(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    const bool keep = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                      (byte >= '0' && byte <= '9') || std::strchr("-._~/", byte) != nullptr;
    if (keep && byte != 0) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

TrashOutcome MoveItemToTrash(const std::string& path, const TrashEnvironment& env,
                             std::time_t now) {
  if (path.empty() || path.front() != '/' || path.back() == '/') {
    return Failed(EINVAL, "not an absolute path naming an item");
  }
  const std::string name = path.substr(path.rfind('/') + 1);
  if (name == "." || name == "..") return Failed(EINVAL, "not an absolute path naming an item");

  struct stat item {};
  if (::lstat(path.c_str(), &item) != 0) return Failed(errno, SystemText(errno));
  // The item's real place: its folder with links resolved, its own name as it is (a link is
  // trashed itself, never its target).
  char* real_folder = ::realpath(ParentOf(path).c_str(), nullptr);
  if (real_folder == nullptr) return Failed(errno, SystemText(errno));
  const std::string folder = real_folder;
  std::free(real_folder);
  const std::string item_path = Join(folder, name);
  struct stat folder_st {};
  if (::stat(folder.c_str(), &folder_st) != 0) return Failed(errno, SystemText(errno));
  if (folder_st.st_dev != item.st_dev) {
    return Failed(EBUSY, "another file system is mounted here");
  }

  // The trash: the home trash when it is on the item's file system, else one at the top of
  // that file system.
  TrashOutcome outcome;
  std::string trash;
  std::string top;  // set for a top-folder trash, whose Path lines are relative to it
  std::string why_not;
  const std::string home_trash = env.HomeTrash();
  if (!home_trash.empty()) {
    const std::optional<dev_t> home_dev = DeviceOfNearest(home_trash);
    if (home_dev && *home_dev == item.st_dev) {
      if (const int error = MakeFolders(home_trash); error != 0) {
        why_not = home_trash + ": " + SystemText(error);
      } else if (struct stat st{};
                 ::stat(home_trash.c_str(), &st) != 0 || st.st_dev != item.st_dev) {
        why_not = home_trash + " is on another file system";
      } else {
        trash = home_trash;
      }
    }
  }
  if (trash.empty() && why_not.empty()) {
    top = TopFolder(folder, item.st_dev);
    const std::string uid = std::to_string(env.uid);
    const std::string shared = Join(top, ".Trash");
    struct stat st {};
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
      const std::string own = Join(shared, uid);
      why_not = EnsurePrivateFolder(own, item.st_dev, std::nullopt);
      if (why_not.empty()) trash = own;
    }
    if (trash.empty()) {
      const std::string own = Join(top, ".Trash-" + uid);
      const std::string why = EnsurePrivateFolder(own, item.st_dev, env.uid);
      if (why.empty()) {
        trash = own;
      } else {
        why_not = why_not.empty() ? why : why_not + "; " + why;
      }
    }
  }
  if (trash.empty()) {
    outcome.status = TrashOutcome::Status::kNoTrash;
    outcome.reason = why_not;
    return outcome;
  }
  if (IsAtOrBelow(trash, item_path)) return Failed(EINVAL, "the trash itself lies inside it");
  if (IsAtOrBelow(item_path, trash)) return Failed(EINVAL, "it is already in the trash");
  for (const char* part : {"files", "info"}) {
    if (std::string why = EnsurePrivateFolder(Join(trash, part), item.st_dev, std::nullopt);
        !why.empty()) {
      outcome.status = TrashOutcome::Status::kNoTrash;
      outcome.reason = why;
      return outcome;
    }
  }
  outcome.trash_folder = trash;

  const std::string shown_path =
      top.empty() ? item_path : item_path.substr(top == "/" ? 1 : top.size() + 1);
  const std::string info_text = "[Trash Info]\nPath=" + EscapeTrashInfoPath(shown_path) +
                                "\nDeletionDate=" + DeletionDate(now) + "\n";
  for (int attempt = 1; attempt <= kMaxNameTries; ++attempt) {
    const std::string candidate = CandidateName(name, attempt);
    const std::string files_path = Join(trash, "files/" + candidate);
    const std::string info_path = Join(trash, "info/" + candidate + std::string(kInfoSuffix));
    struct stat taken {};
    if (::lstat(files_path.c_str(), &taken) == 0) continue;
    // The info file comes first and is created exclusively: it reserves the name.
    const int fd =
        ::open(info_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return Failed(errno, info_path + ": " + SystemText(errno));
    }
    const bool written = WriteAll(fd, info_text);
    const int write_error = errno;
    if (::close(fd) != 0 || !written) {
      ::unlink(info_path.c_str());
      return Failed(written ? EIO : write_error, info_path + ": " + SystemText(write_error));
    }
    if (const int error = RenameNoReplace(item_path, files_path); error != 0) {
      ::unlink(info_path.c_str());
      if (error == EEXIST) continue;
      if (error == EXDEV) {
        outcome.status = TrashOutcome::Status::kNoTrash;
        outcome.reason = trash + " is on another file system";
        return outcome;
      }
      return Failed(error, SystemText(error));
    }
    // The item must now be in files/ as the same inode, with its info beside it.
    struct stat arrived {};
    if (::lstat(files_path.c_str(), &arrived) != 0 || arrived.st_ino != item.st_ino ||
        arrived.st_dev != item.st_dev) {
      return Failed(EIO, "the item did not arrive in " + trash);
    }
    if (!InfoFileComplete(info_path)) {
      return Failed(EIO, "its entry in " + trash + "/info could not be read back");
    }
    outcome.status = TrashOutcome::Status::kMoved;
    outcome.trashed_path = files_path;
    outcome.info_path = info_path;
    return outcome;
  }
  return Failed(EEXIST, "every name tried is taken in " + trash);
}

}  // namespace quarvel
