#include "core/sources/fill_disk_size_info.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdlib>

#include "core/platform/mounts.h"

namespace quarvel {

namespace {

// Total size and the space left for this user, like df's Size and Avail: free counts
// f_bavail. The blocks free but kept for root (5 % on ext4 by default) are neither used nor
// free for the user, so used comes out as df's Used (blocks - bfree).
bool FileSystemFigures(const std::string& folder, TDiskSizeInfo& info) {
  struct statvfs vfs {};
  if (::statvfs(folder.c_str(), &vfs) != 0) return false;
  const uint64_t unit = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
  info.totalspace = static_cast<uint64_t>(vfs.f_blocks) * unit;
  info.freespace = static_cast<uint64_t>(vfs.f_bavail) * unit;
  info.reservedspace =
      vfs.f_bfree > vfs.f_bavail ? static_cast<uint64_t>(vfs.f_bfree - vfs.f_bavail) * unit : 0;
  info.hastotalandfreespace = true;
  return true;
}

}  // namespace

TDiskSizeInfo FillDiskSizeInfo(const std::string& path) {
  TDiskSizeInfo info;
  info.itempath = path;
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return info;
  if (S_ISDIR(st.st_mode)) {
    FileSystemFigures(path, info);
  } else if (S_ISBLK(st.st_mode) || S_ISREG(st.st_mode)) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    const std::string absolute = resolved != nullptr ? resolved : path;
    std::free(resolved);
    const std::string mount_point = FindMountPointOfSource(ReadMounts(), absolute);
    if (!mount_point.empty()) FileSystemFigures(mount_point, info);
  }
  return info;
}

TDiskSizeInfo DiskSizeInfoNow(TDiskSizeInfo scanned, const std::string& path, uint64_t used_now) {
  scanned.usedspace = used_now;
  const TDiskSizeInfo now = FillDiskSizeInfo(path);
  if (now.hastotalandfreespace) {
    scanned.hastotalandfreespace = true;
    scanned.totalspace = now.totalspace;
    scanned.freespace = now.freespace;
    scanned.reservedspace = now.reservedspace;
  }
  return scanned;
}

}  // namespace quarvel
