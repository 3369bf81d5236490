// Moving files and folders to the desktop's trash, in the layout every freedesktop.org
// desktop reads (files/ and info/ folders, .trashinfo files), on byte paths.
//
// An item on the file system of the home trash ($XDG_DATA_HOME/Trash, else
// ~/.local/share/Trash; created with mode 700 when missing) goes there. An item on another
// file system goes to a trash at the top of that file system: $topdir/.Trash/$uid when
// $topdir/.Trash is a real folder (not a link) with the sticky bit, else $topdir/.Trash-$uid.
// An item is only ever renamed into a trash on its own file system: it is never copied, and
// never put anywhere else. When no trash can take it, the caller is told why.
//
// For every item the .trashinfo file (Path and DeletionDate) is written first, with O_EXCL,
// then the item is renamed without replacing anything, and finally both are checked: the
// files/ entry must be the same inode as the item was, and the info file must hold its lines.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>

namespace quarvel {

// Where the trashes are: the process's environment, or a test's.
struct TrashEnvironment {
  std::string home;           // $HOME; empty: no home trash
  std::string xdg_data_home;  // $XDG_DATA_HOME; empty or relative: ~/.local/share
  uid_t uid = 0;

  static TrashEnvironment FromProcess();
  // The home trash folder, or empty when neither variable gives an absolute path.
  std::string HomeTrash() const;
};

struct TrashOutcome {
  enum class Status {
    kMoved,
    kNoTrash,  // no trash on the item's file system can be used; `reason` says why
    kFailed,   // the item could not be moved; `error` is errno, `reason` the detail
  };
  Status status = Status::kFailed;
  int error = 0;
  std::string reason;        // English; empty when moved
  std::string trash_folder;  // the trash used (holding files/ and info/)
  std::string trashed_path;  // the item's place in files/
  std::string info_path;     // its .trashinfo file
};

// Moves the item at the absolute path `path` (exact bytes, no trailing slash) to the trash.
// `now` is the deletion time written to the info file (local time).
TrashOutcome MoveItemToTrash(const std::string& path, const TrashEnvironment& env,
                             std::time_t now = std::time(nullptr));

// The Path= value of a .trashinfo file: the bytes percent-encoded as in a URI path
// (unreserved characters and '/' kept).
std::string EscapeTrashInfoPath(const std::string& path);

}  // namespace quarvel
