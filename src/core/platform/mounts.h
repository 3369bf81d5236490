// The mounted file systems of this process, read from /proc/self/mountinfo through libmount
// (which undoes the field escapes and copes with the optional fields).
#pragma once

#include <string>
#include <vector>

namespace quarvel {

struct MountEntry {
  std::string mount_point;  // unescaped absolute path
  std::string fs_type;      // e.g. "ext4", "ntfs3", "fuseblk"
  std::string source;       // e.g. "/dev/sdb1"
  std::string root;         // the folder of the file system mounted here ("/" for the whole)
  unsigned dev_major = 0;   // st_dev of the files on it (anonymous 0:N for pseudo file systems)
  unsigned dev_minor = 0;
};

// Every mount in table order; empty when the table cannot be read.
std::vector<MountEntry> ReadMounts();

// The mounts of a mount table given as text in the form of /proc/self/mountinfo (a recorded
// table, for tests and diagnostics); lines that cannot be parsed are skipped.
std::vector<MountEntry> ParseMountInfo(const std::string& text);

// True for file systems that hold no files of their own (proc, sysfs, cgroup, ...). Unlike
// libmount's wider notion this keeps tmpfs, ramfs and overlay, which hold real files.
bool IsPseudoFileSystem(const std::string& fs_type);

// True for the types an NTFS volume is mounted with (ntfs, ntfs3, fuseblk of ntfs-3g).
bool IsNtfsMountType(const std::string& fs_type);

// The entry mounted exactly at path (the last one when several are stacked), or nullptr.
const MountEntry* FindMountAt(const std::vector<MountEntry>& mounts, const std::string& path);

// Where the whole file system held by a block device or image file is mounted, or "" when it
// is not. absolute_path is the device or image as an absolute path; block devices are
// matched by device number (kernel drivers), images by their source path (FUSE drivers).
std::string FindMountPointOfSource(const std::vector<MountEntry>& mounts,
                                   const std::string& absolute_path);

}  // namespace quarvel
