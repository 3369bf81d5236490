#include "core/sources/source_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "core/i18n/translate.h"
#include "core/platform/paths.h"

namespace quarvel {

namespace {

bool IsAtOrBelow(const std::string& path, const std::string& folder) {
  if (folder == "/") return !path.empty() && path[0] == '/';
  return path == folder ||
         (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

// File systems in memory below the folders where the system keeps its runtime state
// (/run/user/1000, /run/lock, /dev/shm): real files, but nothing a user looks for space in.
// A tmpfs elsewhere (/tmp) stays listed.
bool IsSystemRuntimeMemory(const MountEntry& m) {
  if (m.fs_type != "tmpfs" && m.fs_type != "ramfs") return false;
  for (const char* folder : {"/dev", "/run", "/proc", "/sys"}) {
    if (IsAtOrBelow(m.mount_point, folder)) return true;
  }
  return false;
}

// Read-only package images (snaps, live media) mounted through loop devices: their files
// take no space of their own beyond the image file, which a scan of its file system counts.
bool IsPackageImage(const MountEntry& m) {
  return m.fs_type == "squashfs" || m.fs_type == "fuse.snapfuse";
}

bool SameFileSystem(const MountEntry& a, const MountEntry& b) {
  return a.dev_major == b.dev_major && a.dev_minor == b.dev_minor;
}

// The mounts that are visible at their mount point: the last one of a stack mounted over
// each other, in table order.
std::vector<const MountEntry*> VisibleMounts(const std::vector<MountEntry>& mounts) {
  std::unordered_map<std::string, size_t> last;
  for (size_t i = 0; i < mounts.size(); ++i) last[mounts[i].mount_point] = i;
  std::vector<const MountEntry*> visible;
  for (size_t i = 0; i < mounts.size(); ++i) {
    if (last[mounts[i].mount_point] == i) visible.push_back(&mounts[i]);
  }
  return visible;
}

// A mount that shows a folder already shown by another mount of the same file system: a
// bind mount of a subfolder (its root lies below the other's root), or the same folder
// mounted a second time (the first in table order stays). Scanning it would count the same
// files twice. Mounts of disjoint folders of one file system (btrfs subvolumes mounted as
// "/" and "/home") are all kept.
bool ShowsListedFolder(const MountEntry& m, const std::vector<const MountEntry*>& listed) {
  for (const MountEntry* other : listed) {
    if (other == &m || !SameFileSystem(*other, m)) continue;
    if (other->root == m.root) {
      if (other < &m) return true;
    } else if (IsAtOrBelow(m.root, other->root)) {
      return true;
    }
  }
  return false;
}

const BlockDevice* FindDevice(const std::vector<BlockDevice>& devices, const MountEntry& m) {
  for (const BlockDevice& d : devices) {
    if ((d.dev_major == m.dev_major && d.dev_minor == m.dev_minor) || d.path == m.source) {
      return &d;
    }
  }
  return nullptr;
}

bool IsMounted(const std::vector<MountEntry>& mounts, const BlockDevice& device) {
  return std::any_of(mounts.begin(), mounts.end(), [&](const MountEntry& m) {
    return (m.dev_major == device.dev_major && m.dev_minor == device.dev_minor) ||
           m.source == device.path;
  });
}

std::string DriveText(const std::string& where, const std::string& name,
                      const std::string& fs_type) {
  return "[" + where + "] " + name + " (" + fs_type + ")";
}

SourceEntry MountedEntry(const MountEntry& m, const SourceListInput& input) {
  const BlockDevice* device = FindDevice(input.block_devices, m);
  SourceEntry entry;
  entry.path = m.mount_point;
  entry.device = device != nullptr ? device->path : m.source;
  entry.fs_type = m.fs_type;
  const std::string name =
      device != nullptr && !device->label.empty() ? device->label : entry.device;
  // ntfs-3g and other FUSE drivers of block devices all mount as "fuseblk"; the probed type
  // says what is on the device.
  const std::string shown_type =
      m.fs_type == "fuseblk" && device != nullptr ? device->fs_type : m.fs_type;
  entry.text = DriveText(m.mount_point, name, shown_type);
  // Every NTFS volume is read through its MFT: directly when this process can read the
  // device, else through the elevated helper (ScanSourceOfEntry). A FUSE mount is NTFS when
  // the device says so.
  bool ntfs = false;
  if (m.fs_type == "ntfs" || m.fs_type == "ntfs3") {
    ntfs = true;
  } else if (IsNtfsMountType(m.fs_type)) {
    ntfs = device != nullptr ? device->fs_type == "ntfs"
                             : input.readable_ntfs && input.readable_ntfs(entry.device);
  }
  entry.kind = ntfs ? kSourceKindNtfsDrive : kSourceKindDrive;
  return entry;
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool StatPath(const std::string& path, struct stat& st, std::string& error) {
  if (path.empty() || ::stat(path.c_str(), &st) != 0) {
    error = path + ": " + std::strerror(path.empty() ? ENOENT : errno);
    return false;
  }
  return true;
}

}  // namespace

std::vector<SourceEntry> BuildSourceList(const SourceListInput& input) {
  std::vector<const MountEntry*> listed;
  for (const MountEntry* m : VisibleMounts(input.mounts)) {
    if (IsPseudoFileSystem(m->fs_type) || IsPackageImage(*m) || IsSystemRuntimeMemory(*m)) {
      continue;
    }
    listed.push_back(m);
  }
  std::vector<SourceEntry> entries;
  for (const MountEntry* m : listed) {
    if (!ShowsListedFolder(*m, listed)) entries.push_back(MountedEntry(*m, input));
  }
  std::sort(entries.begin(), entries.end(),
            [](const SourceEntry& a, const SourceEntry& b) { return a.path < b.path; });

  for (const BlockDevice& device : input.block_devices) {
    if (device.fs_type != "ntfs" || IsMounted(input.mounts, device)) continue;
    const std::string name = device.label.empty() ? device.path : device.label;
    entries.push_back({DriveText(device.path, name, device.fs_type),
                       kSourceKindNtfsDrive,
                       device.path,
                       device.path,
                       device.fs_type,
                       {}});
  }

  for (const PortableDeviceEntry& device : input.portable_devices) {
    entries.push_back(
        {device.display_name, kSourceKindDevice, device.display_name, device.id, "", device.space});
  }

  for (const std::string& folder : input.user_folders) {
    if (!folder.empty()) entries.push_back({folder, kSourceKindUserFolder, folder, "", "", {}});
  }

  auto translate = [&](const char* msgid) {
    return input.translate ? input.translate(msgid) : std::string(msgid);
  };
  auto fixed = [&](std::string text, SourceEntryKind kind) {
    SourceEntry entry;
    entry.text = std::move(text);
    entry.kind = kind;
    entries.push_back(std::move(entry));
  };
  fixed("<" + translate(N_("选择文件夹")) + "...>", kSourceKindSelectFolder);
  fixed("<" + translate(N_("选择多个")) + "...>", kSourceKindSelectMultiple);
  fixed("<" + translate(N_("MFT 文件")) + ">", kSourceKindMftFile);
  fixed("<" + translate(N_("CSV 文件")) + ">", kSourceKindCsvFile);
  return entries;
}

int DefaultSourceIndex(const std::vector<SourceEntry>& entries) {
  const int root = FindDriveEntry(entries, "/");
  if (root >= 0) return root;
  return entries.empty() ? -1 : 0;
}

int FindDriveEntry(const std::vector<SourceEntry>& entries, const std::string& path) {
  const std::string wanted = WithoutTrailingSlash(path);
  for (size_t i = 0; i < entries.size(); ++i) {
    const SourceEntry& e = entries[i];
    if ((e.kind == kSourceKindDrive || e.kind == kSourceKindNtfsDrive) && e.path == wanted) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

SourceListInput GatherSourceListInput(std::vector<std::string> user_folders,
                                      PortableDeviceLayer* devices) {
  SourceListInput input;
  for (MountEntry& m : ReadMounts()) {
    // Cached attributes only and no automount, so a dead network server or an autofs map
    // cannot stall the list.
    struct statx info {};
    if (::statx(AT_FDCWD, m.mount_point.c_str(),
                AT_STATX_DONT_SYNC | AT_NO_AUTOMOUNT | AT_SYMLINK_NOFOLLOW, STATX_TYPE,
                &info) == 0 &&
        (info.stx_mask & STATX_TYPE) != 0 && !S_ISDIR(info.stx_mode)) {
      continue;
    }
    input.mounts.push_back(std::move(m));
  }
  input.block_devices = ProbeBlockDevices();
  if (devices != nullptr) {
    input.portable_devices = ListPortableDevices(*devices);
  } else {
    input.portable_devices = ListPortableDevices(*PortableDeviceLayerInUse());
  }
  input.user_folders = std::move(user_folders);
  input.readable_ntfs = IsReadableNtfsDevice;
  input.translate = _;
  return input;
}

bool ScanSourceForKind(SourceEntryKind kind, const std::string& path, ScanSource& source,
                       std::string& error) {
  source = ScanSource{};
  source.display = path;
  struct stat st {};
  switch (kind) {
    case kSourceKindDrive:
    case kSourceKindSelectFolder:
    case kSourceKindUserFolder:
      if (!StatPath(path, st, error)) return false;
      if (!S_ISDIR(st.st_mode)) {
        error = path + ": " + std::strerror(ENOTDIR);
        return false;
      }
      source.kind = SourceKind::kFolder;
      source.path = AbsolutePath(path);
      return true;
    case kSourceKindNtfsDrive:
      // A mount point becomes its device's volume when that can be read, else a walk.
      return ClassifyTarget(path, source, error);
    case kSourceKindMftFile:
    case kSourceKindCsvFile:
      if (!StatPath(path, st, error)) return false;
      if (S_ISDIR(st.st_mode)) {
        error = path + ": " + std::strerror(EISDIR);
        return false;
      }
      source.kind = kind == kSourceKindMftFile ? SourceKind::kMftDump : SourceKind::kCsvFile;
      source.path = AbsolutePath(path);
      return true;
    case kSourceKindDevice:
      if (SplitDevicePath(path).device.empty()) {
        error = "\"" + path + "\" names no portable device";
        return false;
      }
      source.kind = SourceKind::kPortableDevice;
      source.path = path;
      return true;
    default:
      error = "source kind " + std::to_string(kind) + " names no path to scan";
      return false;
  }
}

bool ScanSourceOfEntry(const SourceEntry& entry, ScanSource& source, std::string& error) {
  if (entry.kind != kSourceKindNtfsDrive)
    return ScanSourceForKind(entry.kind, entry.path, source, error);
  const bool mounted = !entry.device.empty() && entry.device != entry.path;
  const std::string device = mounted ? entry.device : entry.path;
  if (IsReadableNtfsDevice(device)) {
    // The device (or image file) holds the MFT.
    if (!ClassifyTarget(device, source, error)) return false;
    source.display = entry.path;
    return true;
  }
  if (::geteuid() != 0 && IsAccessDenied(device)) {
    source = ScanSource{.kind = SourceKind::kNtfsVolume,
                        .path = device,
                        .display = entry.path,
                        .through_elevated_helper = true,
                        .fallback_folder = mounted ? entry.path : std::string()};
    return true;
  }
  // A mounted volume whose device has gone (or holds something else now) is still walked.
  if (mounted) return ScanSourceForKind(kSourceKindDrive, entry.path, source, error);
  return ScanSourceForKind(entry.kind, entry.path, source, error);
}

}  // namespace quarvel
