#include "core/platform/mounts.h"

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace quarvel {

namespace {

// mountinfo escapes blanks, tabs, newlines and backslashes as \ooo octal.
std::string Unescape(const std::string& text) {
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3') {
      int value = (text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0');
      result.push_back(static_cast<char>(value));
      i += 3;
    } else {
      result.push_back(text[i]);
    }
  }
  return result;
}

}  // namespace

std::vector<MountEntry> ReadMounts() {
  std::vector<MountEntry> mounts;
  std::ifstream file("/proc/self/mountinfo");
  std::string line;
  while (std::getline(file, line)) {
    // id parent major:minor root mount-point options [optional fields...] - type source ...
    std::istringstream in(line);
    std::string field;
    std::vector<std::string> before;
    while (in >> field && field != "-") before.push_back(field);
    MountEntry entry;
    if (before.size() < 5 || !(in >> entry.fs_type >> entry.source)) continue;
    entry.mount_point = Unescape(before[4]);
    entry.source = Unescape(entry.source);
    std::sscanf(before[2].c_str(), "%u:%u", &entry.dev_major, &entry.dev_minor);
    mounts.push_back(std::move(entry));
  }
  return mounts;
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

const MountEntry* FindMountAt(const std::vector<MountEntry>& mounts, const std::string& path) {
  const MountEntry* found = nullptr;
  for (const MountEntry& m : mounts) {
    if (m.mount_point == path) found = &m;
  }
  return found;
}

std::string FindMountPointOfDevice(const std::vector<MountEntry>& mounts,
                                   const std::string& device) {
  struct stat wanted {};
  if (::stat(device.c_str(), &wanted) != 0) return {};
  for (const MountEntry& m : mounts) {
    if (m.source == device) return m.mount_point;
    struct stat st {};
    if (S_ISBLK(wanted.st_mode) && ::stat(m.source.c_str(), &st) == 0 && S_ISBLK(st.st_mode) &&
        st.st_rdev == wanted.st_rdev) {
      return m.mount_point;
    }
  }
  return {};
}

}  // namespace quarvel
