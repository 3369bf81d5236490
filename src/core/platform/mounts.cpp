/*
 * Turns a libmount table, read from /proc/self/mountinfo or parsed from given text, into plain
 * MountEntry values, then answers questions over such a list. Both readers hand their table to
 * MountsOfTable, which copies each field into strings so no libmount pointer outlives the table.
 * FindMountAt returns a pointer into the vector it was given, valid only while that vector is
 * unchanged.
 */
#include "core/platform/mounts.h"

#include <libmount/libmount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace quarvel {

namespace {

// A field that libmount leaves as null becomes an empty string, so every MountEntry field is a
// plain string.
std::string Text(const char* value) {
  return value != nullptr ? value : "";
}

using TablePtr = std::unique_ptr<libmnt_table, decltype(&mnt_unref_table)>;

std::vector<MountEntry> MountsOfTable(libmnt_table* table) {
  std::vector<MountEntry> mounts;
  std::unique_ptr<libmnt_iter, decltype(&mnt_free_iter)> iter(mnt_new_iter(MNT_ITER_FORWARD),
                                                              &mnt_free_iter);
  // A table that could not be read or created, or a failed iterator, gives an empty list rather
  // than an error.
  if (table == nullptr || !iter) return mounts;
  libmnt_fs* fs = nullptr;
  // Any non-zero result ends the walk: the end of the table and an error alike.
  while (mnt_table_next_fs(table, iter.get(), &fs) == 0) {
    MountEntry entry;
    entry.mount_point = Text(mnt_fs_get_target(fs));
    entry.fs_type = Text(mnt_fs_get_fstype(fs));
    entry.source = Text(mnt_fs_get_source(fs));
    entry.root = Text(mnt_fs_get_root(fs));
    // The device number is kept split, for example 8:17, and FindMountPointOfSource joins it again
    // with makedev.
    const dev_t device = mnt_fs_get_devno(fs);
    entry.dev_major = major(device);
    entry.dev_minor = minor(device);
    mounts.push_back(std::move(entry));
  }
  return mounts;
}

}  // namespace

std::vector<MountEntry> ReadMounts() {
  TablePtr table(mnt_new_table_from_file("/proc/self/mountinfo"), &mnt_unref_table);
  return MountsOfTable(table.get());
}

std::vector<MountEntry> ParseMountInfo(const std::string& text) {
  TablePtr table(mnt_new_table(), &mnt_unref_table);
  // Empty text gives an empty list without parsing anything.
  if (!table || text.empty()) return {};
  // Bad lines are reported to this callback; returning 1 skips them instead of failing.
  mnt_table_set_parser_errcb(table.get(), [](libmnt_table*, const char*, int) { return 1; });
  // fmemopen reads the string in place, and the mode is "r", so the const_cast never leads to a
  // write; text outlives the stream because both live only in this call.
  std::unique_ptr<FILE, decltype(&std::fclose)> stream(
      ::fmemopen(const_cast<char*>(text.data()), text.size(), "r"), &std::fclose);
  // A stream that cannot be opened, or a parse error, gives an empty list, not the entries read so
  // far.
  if (!stream || mnt_table_parse_stream(table.get(), stream.get(), "mountinfo") != 0) return {};
  return MountsOfTable(table.get());
}

bool IsPseudoFileSystem(const std::string& fs_type) {
  static const std::array<const char*, 22> kPseudo = {
      "proc",    "sysfs",    "devtmpfs",   "devpts",         "cgroup",      "cgroup2",
      "debugfs", "tracefs",  "securityfs", "pstore",         "bpf",         "configfs",
      "fusectl", "mqueue",   "hugetlbfs",  "autofs",         "binfmt_misc", "rpc_pipefs",
      "nsfs",    "efivarfs", "selinuxfs",  "fuse.gvfsd-fuse"};
  for (const char* pseudo : kPseudo) {
    if (fs_type == pseudo) return true;
  }
  return false;
}

bool IsNtfsMountType(const std::string& fs_type) {
  return fs_type == "ntfs" || fs_type == "ntfs3" || fs_type == "fuseblk" ||
         fs_type == "fuse.ntfs-3g";
}

// The loop keeps the last match, so for stacked mounts the entry latest in table order wins.
const MountEntry* FindMountAt(const std::vector<MountEntry>& mounts, const std::string& path) {
  const MountEntry* found = nullptr;
  for (const MountEntry& m : mounts) {
    if (m.mount_point == path) found = &m;
  }
  return found;
}

std::string FindMountPointOfSource(const std::vector<MountEntry>& mounts,
                                   const std::string& absolute_path) {
  struct stat info {};
  // A path that cannot be stat'ed matches nothing.
  if (::stat(absolute_path.c_str(), &info) != 0) return {};
  std::error_code error;
  for (const MountEntry& m : mounts) {
    if (m.root != "/") continue;  // a bind mount of one folder, not the whole file system
    // For a block device node, st_rdev is the device it stands for, compared with the mount's
    // device number.
    bool same = S_ISBLK(info.st_mode) && makedev(m.dev_major, m.dev_minor) == info.st_rdev;
    if (!same && !m.source.empty() && m.source[0] == '/') {
      // For images, the canonical source is compared with absolute_path, which therefore has to be
      // canonical already to match; on error weakly_canonical gives an empty path, which matches
      // nothing.
      same = std::filesystem::weakly_canonical(m.source, error) == absolute_path;
    }
    if (same) return m.mount_point;
  }
  return {};
}

}  // namespace quarvel
