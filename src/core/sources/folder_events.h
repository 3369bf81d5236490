// What a folder monitor reports, and the decoding of the kernel's notification buffers into
// it. The decoders are pure functions over bytes: they never read past the buffer and stop
// at the first entry that is cut short or does not make sense, so a truncated or garbled
// read cannot crash the monitor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace quarvel {

// The kind of change of one item, in the order of the system's change actions.
enum TFolderAction { faNew, faRemoved, faModified, faRenamedOld, faRenamedNew };

// One reported change. Name is the item's path relative to the watched folder: file-name
// bytes joined with '/', no leading or trailing separator; "" is the watched folder itself.
struct TFolderItemInfo {
  std::string Name;
  TFolderAction Action = faRemoved;
  bool operator==(const TFolderItemInfo&) const = default;
};

// ---- inotify

// One entry of an inotify read (struct inotify_event with its name, NULs stripped).
struct TInotifyEvent {
  int Wd = -1;
  uint32_t Mask = 0;
  uint32_t Cookie = 0;
  std::string Name;
};

// Appends the entries of one read to events. False when the buffer ends inside an entry
// (what came before it is kept).
bool DecodeInotifyEvents(std::span<const uint8_t> buffer, std::vector<TInotifyEvent>& events);

// The folder (relative path) a watch descriptor stands for, or nullptr when unknown.
using TWatchFolderLookup = std::function<const std::string*(int wd)>;

// Turns the events of one read into changes. A move whose source and target both lie in
// watched folders of this read is a name change (faRenamedOld, faRenamedNew: the item is
// still in the tree); a move out is a removal of the old path, a move in a new item. The
// removal or move of the watched folder itself (root_wd) is the removal of "". Queue
// overflows set overflow; events of unknown watches are dropped.
void InotifyEventsToItems(const std::vector<TInotifyEvent>& events,
                          const TWatchFolderLookup& folder_of, int root_wd,
                          std::vector<TFolderItemInfo>& items, bool& overflow);

// ---- fanotify (FAN_REPORT_DFID_NAME)

// A file system id and a file handle, as fanotify reports a directory.
struct TFanotifyDir {
  uint64_t Fsid = 0;   // the two 32-bit words of __kernel_fsid_t, first word low
  std::string Handle;  // struct file_handle: handle_bytes, handle_type, f_handle
  std::string Name;    // entry name inside that directory ("" when none was reported)
  bool Present = false;
};

// One fanotify event with its directory records: Dir for a DFID_NAME record (and the old
// place of a rename), NewDir for the new place of a rename.
struct TFanotifyEvent {
  uint64_t Mask = 0;
  TFanotifyDir Dir;
  TFanotifyDir NewDir;
};

// Appends the events of one read to events. False when the buffer ends inside an event or an
// event or record header does not make sense (what came before it is kept). Descriptors in
// the events are ignored: a group that reports file handles never passes any.
bool DecodeFanotifyEvents(std::span<const uint8_t> buffer, std::vector<TFanotifyEvent>& events);

// The absolute path of a reported directory, or false when it cannot be found any more (it
// was removed meanwhile; its own removal is reported by its parent).
using TFanotifyDirResolver = std::function<bool(const TFanotifyDir& dir, std::string& path)>;

// Turns the events of one read into changes of the items below root (an absolute path without
// trailing '/', "/" for the root folder), with the rules of InotifyEventsToItems; a rename
// event carries both places. Without subfolders only the items directly in root count.
void FanotifyEventsToItems(const std::vector<TFanotifyEvent>& events,
                           const TFanotifyDirResolver& resolve, const std::string& root,
                           bool subfolders, std::vector<TFolderItemInfo>& items, bool& overflow);

// The relative path inside root of "dir/name" (absolute paths; dir without trailing '/'
// except for "/"), or false when it lies outside root. rel_out is "" for root itself.
bool RelativeToRoot(const std::string& root, const std::string& dir, const std::string& name,
                    std::string& rel_out);

}  // namespace quarvel
