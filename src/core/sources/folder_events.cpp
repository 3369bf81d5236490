/*
 * Turns raw inotify and fanotify read buffers into typed events, then into item changes with paths
 * relative to a watched root. The Decode functions walk the variable-length kernel records, check
 * bounds before each read, and return false at the first malformed record; events they appended
 * before that stay. The ToItems functions map watch descriptors or folder handles to paths through
 * caller-supplied lookups. They pair the two halves of a move into a rename, report a one-sided
 * move as a removal or an addition, and raise overflow when the kernel dropped events.
 */
#include "core/sources/folder_events.h"

#include <sys/fanotify.h>
#include <sys/inotify.h>

#include <cstring>

namespace quarvel {
namespace {

// memcpy reads at any alignment; the caller must make sure offset + sizeof(T) lies within bytes.
template <typename T>
T ReadAt(std::span<const uint8_t> bytes, size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

// The bytes up to the first NUL (names are padded with NULs).
std::string NameUpToNul(std::span<const uint8_t> bytes) {
  const auto* start = reinterpret_cast<const char*>(bytes.data());
  const void* nul = std::memchr(start, 0, bytes.size());
  size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - start) : bytes.size();
  return std::string(start, length);
}

std::string JoinRelative(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (name.empty()) return folder;
  return folder + "/" + name;
}

// How many following events a move's other half is looked for in: the kernel queues the two
// halves of a rename one after the other, so a short look-ahead finds it.
constexpr size_t kMovePairLookAhead = 8;

// Reads one directory record (fsid, file handle, optional name) of len bytes.
bool DecodeDirRecord(std::span<const uint8_t> record, bool with_name, TFanotifyDir& dir) {
  // Record layout: info header, fsid as two 32-bit halves (low half first), then a file_handle
  // made of handle_bytes, handle_type and the handle itself. With a 4-byte header and an 8-byte
  // fsid, a 64-byte record leaves room = 64 - 12 - 8 = 44; handle_bytes 8 puts the name at offset
  // 28.
  constexpr size_t kHeader = sizeof(fanotify_event_info_header);
  constexpr size_t kFsid = sizeof(__kernel_fsid_t);
  constexpr size_t kHandleHeader = 2 * sizeof(uint32_t);  // handle_bytes, handle_type
  if (record.size() < kHeader + kFsid + kHandleHeader) return false;
  uint32_t fsid_low = ReadAt<uint32_t>(record, kHeader);
  uint32_t fsid_high = ReadAt<uint32_t>(record, kHeader + 4);
  uint32_t handle_bytes = ReadAt<uint32_t>(record, kHeader + kFsid);
  size_t handle_start = kHeader + kFsid;
  size_t room = record.size() - handle_start - kHandleHeader;
  if (handle_bytes == 0 || handle_bytes > room) return false;
  size_t handle_end = handle_start + kHandleHeader + handle_bytes;
  dir.Fsid = static_cast<uint64_t>(fsid_low) | (static_cast<uint64_t>(fsid_high) << 32);
  // Handle keeps both 32-bit handle fields along with the handle bytes, so it holds a whole
  // file_handle.
  dir.Handle.assign(reinterpret_cast<const char*>(record.data() + handle_start),
                    handle_end - handle_start);
  dir.Name.clear();
  if (with_name) {
    std::span<const uint8_t> rest = record.subspan(handle_end);
    // A name with no NUL inside the record rejects the record, and with it the whole buffer.
    if (std::memchr(rest.data(), 0, rest.size()) == nullptr) return false;
    dir.Name = NameUpToNul(rest);
  }
  dir.Present = true;
  return true;
}

}  // namespace

bool DecodeInotifyEvents(std::span<const uint8_t> buffer, std::vector<TInotifyEvent>& events) {
  constexpr size_t kHeader = sizeof(inotify_event);
  size_t offset = 0;
  while (offset < buffer.size()) {
    // Each record is a 16-byte inotify_event followed by len name bytes, so len 16 puts the next
    // record 32 bytes on. A truncated header or name fails the whole buffer.
    if (buffer.size() - offset < kHeader) return false;
    auto header = ReadAt<inotify_event>(buffer, offset);
    if (header.len > buffer.size() - offset - kHeader) return false;
    TInotifyEvent event;
    event.Wd = header.wd;
    event.Mask = header.mask;
    event.Cookie = header.cookie;
    event.Name = NameUpToNul(buffer.subspan(offset + kHeader, header.len));
    events.push_back(std::move(event));
    offset += kHeader + header.len;
  }
  return true;
}

void InotifyEventsToItems(const std::vector<TInotifyEvent>& events,
                          const TWatchFolderLookup& folder_of, int root_wd,
                          std::vector<TFolderItemInfo>& items, bool& overflow) {
  // Marks IN_MOVED_TO events already paired with an earlier IN_MOVED_FROM, so they are not
  // reported a second time as new.
  std::vector<bool> consumed(events.size(), false);
  for (size_t i = 0; i < events.size(); ++i) {
    const TInotifyEvent& event = events[i];
    if (event.Mask & IN_Q_OVERFLOW) {
      overflow = true;
      continue;
    }
    if (consumed[i] || (event.Mask & IN_IGNORED)) continue;
    // The watched root itself going away is reported as the removal of the empty relative path.
    if (event.Wd == root_wd && (event.Mask & (IN_DELETE_SELF | IN_MOVE_SELF))) {
      items.push_back({"", faRemoved});
      continue;
    }
    const std::string* folder = folder_of(event.Wd);
    // Events for unknown descriptors give no item, and neither do events about a watched folder
    // itself, which carry no name.
    if (!folder || event.Name.empty()) continue;
    std::string path = JoinRelative(*folder, event.Name);
    if (event.Mask & IN_DELETE) {
      items.push_back({std::move(path), faRemoved});
    } else if (event.Mask & IN_MOVED_FROM) {
      const std::string* target_folder = nullptr;
      size_t target = i + 1;
      for (size_t end = std::min(events.size(), i + 1 + kMovePairLookAhead); target < end;
           ++target) {
        const TInotifyEvent& other = events[target];
        // A zero cookie pairs with nothing. A candidate whose folder the lookup does not know is
        // passed over, and the search goes on.
        if (!consumed[target] && (other.Mask & IN_MOVED_TO) && other.Cookie == event.Cookie &&
            event.Cookie != 0 && !other.Name.empty()) {
          target_folder = folder_of(other.Wd);
          if (target_folder) break;
        }
      }
      if (target_folder) {
        consumed[target] = true;
        items.push_back({std::move(path), faRenamedOld});
        items.push_back({JoinRelative(*target_folder, events[target].Name), faRenamedNew});
      } else {
        // No matching half within the look-ahead means the item left the watched folders, so it
        // counts as removed.
        items.push_back({std::move(path), faRemoved});
      }
    } else if (event.Mask & IN_MOVED_TO) {
      items.push_back({std::move(path), faNew});
    }
  }
}

bool DecodeFanotifyEvents(std::span<const uint8_t> buffer, std::vector<TFanotifyEvent>& events) {
  constexpr size_t kMetadata = sizeof(fanotify_event_metadata);
  constexpr size_t kInfoHeader = sizeof(fanotify_event_info_header);
  size_t offset = 0;
  while (offset < buffer.size()) {
    if (buffer.size() - offset < kMetadata) return false;
    auto metadata = ReadAt<fanotify_event_metadata>(buffer, offset);
    // Version, length and bounds are checked before any info record is read. Requiring event_len
    // >= metadata_len keeps the info walk inside the event.
    if (metadata.vers != FANOTIFY_METADATA_VERSION || metadata.metadata_len < kMetadata ||
        metadata.event_len < metadata.metadata_len || metadata.event_len > buffer.size() - offset)
      return false;
    std::span<const uint8_t> event_bytes = buffer.subspan(offset, metadata.event_len);
    TFanotifyEvent event;
    event.Mask = metadata.mask;
    size_t info = metadata.metadata_len;
    while (info < event_bytes.size()) {
      if (event_bytes.size() - info < kInfoHeader) return false;
      auto header = ReadAt<fanotify_event_info_header>(event_bytes, info);
      if (header.len < kInfoHeader || header.len > event_bytes.size() - info) return false;
      std::span<const uint8_t> record = event_bytes.subspan(info, header.len);
      bool ok = true;
      switch (header.info_type) {
        case FAN_EVENT_INFO_TYPE_DFID_NAME:
        case FAN_EVENT_INFO_TYPE_OLD_DFID_NAME:
          ok = DecodeDirRecord(record, true, event.Dir);
          break;
        case FAN_EVENT_INFO_TYPE_DFID:
          ok = DecodeDirRecord(record, false, event.Dir);
          break;
        case FAN_EVENT_INFO_TYPE_NEW_DFID_NAME:
          ok = DecodeDirRecord(record, true, event.NewDir);
          break;
        default:  // records this monitor does not ask for (object ids, pidfds, errors)
          break;
      }
      if (!ok) return false;
      info += header.len;
    }
    events.push_back(std::move(event));
    offset += metadata.event_len;
  }
  return true;
}

bool RelativeToRoot(const std::string& root, const std::string& dir, const std::string& name,
                    std::string& rel_out) {
  // Example: root "/home/a", dir "/home/a/x" and name "f" give "x/f". "/home/ab/f" fails because
  // the character after the root is not '/'. An empty name stands for dir itself.
  std::string full = name.empty() ? dir : (dir == "/" ? "/" + name : dir + "/" + name);
  if (full == root) {
    rel_out.clear();
    return true;
  }
  // A root of "/" cannot use the prefix rule, because the character after it would be a second
  // '/'. So only the leading slash is dropped.
  if (root == "/") {
    if (full.size() < 2 || full[0] != '/') return false;
    rel_out = full.substr(1);
    return true;
  }
  if (full.size() <= root.size() + 1 || full.compare(0, root.size(), root) != 0 ||
      full[root.size()] != '/')
    return false;
  rel_out = full.substr(root.size() + 1);
  return true;
}

void FanotifyEventsToItems(const std::vector<TFanotifyEvent>& events,
                           const TFanotifyDirResolver& resolve, const std::string& root,
                           bool subfolders, std::vector<TFolderItemInfo>& items, bool& overflow) {
  // An item counts only if it has a name, its directory handle resolves to a path, and it lies
  // under root. Without subfolders, its relative path must also have no '/'.
  auto place_in_tree = [&](const TFanotifyDir& dir, std::string& rel) {
    std::string dir_path;
    if (!dir.Present || dir.Name.empty() || !resolve(dir, dir_path)) return false;
    if (!RelativeToRoot(root, dir_path, dir.Name, rel)) return false;
    return subfolders || rel.find('/') == std::string::npos;
  };
  for (const TFanotifyEvent& event : events) {
    if (event.Mask & FAN_Q_OVERFLOW) {
      overflow = true;
      continue;
    }
    std::string old_path, new_path;
    if (event.Mask & FAN_RENAME) {
      bool old_inside = place_in_tree(event.Dir, old_path);
      bool new_inside = place_in_tree(event.NewDir, new_path);
      // Both sides in the tree make a rename; only one side means the item left or entered the
      // tree.
      if (old_inside && new_inside) {
        items.push_back({std::move(old_path), faRenamedOld});
        items.push_back({std::move(new_path), faRenamedNew});
      } else if (old_inside) {
        items.push_back({std::move(old_path), faRemoved});
      } else if (new_inside) {
        items.push_back({std::move(new_path), faNew});
      }
      continue;
    }
    // This is not an else-if: one event may carry several of these bits, and each bit gives its
    // own item.
    if ((event.Mask & (FAN_DELETE | FAN_MOVED_FROM)) && place_in_tree(event.Dir, old_path))
      items.push_back({old_path, faRemoved});
    if ((event.Mask & FAN_MOVED_TO) && place_in_tree(event.Dir, new_path))
      items.push_back({std::move(new_path), faNew});
  }
}

}  // namespace quarvel
