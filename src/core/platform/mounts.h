// The mounted file systems of this process, from /proc/self/mountinfo.
#pragma once

#include <string>
#include <vector>

namespace quarvel {

struct MountEntry {
  std::string mount_point;  // unescaped absolute path
  std::string fs_type;      // e.g. "ext4", "ntfs3", "fuseblk"
  std::string source;       // e.g. "/dev/sdb1"
  unsigned dev_major = 0;   // st_dev of the files on it (anonymous 0:N for pseudo file systems)
  unsigned dev_minor = 0;
};

std::vector<MountEntry> ReadMounts();

// True for file systems that hold no files of their own (proc, sysfs, cgroup, ...).
bool IsPseudoFileSystem(const std::string& fs_type);

// True for the types an NTFS volume is mounted with (ntfs, ntfs3, fuseblk of ntfs-3g).
bool IsNtfsMountType(const std::string& fs_type);

// The entry mounted exactly at path (the last one when several are stacked), or nullptr.
const MountEntry* FindMountAt(const std::vector<MountEntry>& mounts, const std::string& path);

// The mount point of a block device, or "" when it is not mounted.
std::string FindMountPointOfDevice(const std::vector<MountEntry>& mounts,
                                   const std::string& device);

}  // namespace quarvel
