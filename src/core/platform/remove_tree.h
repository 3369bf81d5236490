// Permanent removal of files and folders chosen by the user.
//
// Every step works relative to an open folder (openat/unlinkat), so a folder renamed or
// replaced by a link while the removal runs is never followed somewhere else: a symbolic link
// is removed itself, never its target; a folder on which another file system is mounted
// (another device, or a bind mount of the same one) is not entered, so nothing there is
// touched; nothing outside the given paths is removed. Folders are emptied bottom-up without
// recursion, so any depth is handled.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quarvel {

struct RemoveFailure {
  enum class Kind {
    kSystem,      // the system refused; `error` holds errno
    kMountPoint,  // another file system is mounted here; it was not entered
    kBadPath,     // not an absolute path naming an item ("/", "..", empty)
    kChanged,     // a folder was moved or replaced while it was being emptied
  };
  std::string path;
  Kind kind = Kind::kSystem;
  int error = 0;
  std::string reason;  // the system's text for kSystem, an English sentence otherwise
};

struct RemoveProgress {
  uint64_t items_removed = 0;  // files, links and folders
  uint64_t bytes_removed = 0;  // sum of the sizes of the removed files
  std::string current_path;    // the item being worked on
};

struct RemoveOptions {
  // Called on the removing thread after every removed item.
  std::function<void(const RemoveProgress&)> on_progress;
  // Checked before every item; once set, nothing more is removed.
  const std::atomic<bool>* cancel = nullptr;
};

struct RemoveResult {
  uint64_t items_removed = 0;
  uint64_t bytes_removed = 0;
  bool cancelled = false;
  // One entry per item that stayed because of itself; a folder that stays only because
  // something inside it stayed is not listed again.
  std::vector<RemoveFailure> failures;
};

// The given paths in their order, each written without trailing or doubled slashes, with
// repeats and every path inside another given one left out.
std::vector<std::string> OutermostPaths(const std::vector<std::string>& paths);

// Removes every path of OutermostPaths(paths) with everything below it.
RemoveResult RemovePaths(const std::vector<std::string>& paths, const RemoveOptions& options = {});

}  // namespace quarvel
