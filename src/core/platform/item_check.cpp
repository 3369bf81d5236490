/*
 * Decides whether a file system item still looks as it did when scanned, using lstat so a symbolic
 * link is examined itself, not its target. It compares the item's kind, then a file's size, then
 * its modification time to within one second.
 */
#include "core/platform/item_check.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>

namespace quarvel {

ItemCheck CheckItemUnchanged(const std::string& path, const ScannedItem& scanned) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    const int error = errno;
    // Only a missing item or path is reported as gone; other errors, such as a refused permission,
    // leave the answer unknown with the errno.
    if (error == ENOENT || error == ENOTDIR) return {ItemCheck::Status::kGone, error};
    return {ItemCheck::Status::kUnknown, error};
  }
  const bool is_folder = S_ISDIR(st.st_mode);
  if (is_folder != scanned.is_folder) return {ItemCheck::Status::kChanged, 0};
  // A folder's size and time are not compared, so any folder that is still a folder counts as
  // unchanged.
  if (is_folder) return {ItemCheck::Status::kUnchanged, 0};
  if (static_cast<uint64_t>(st.st_size) != scanned.size) return {ItemCheck::Status::kChanged, 0};
  // A scanned time of 0.0 means no date was recorded, and then the time is not compared.
  if (scanned.modified != 0.0) {
    const TDateTime now_modified = DateTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    const double seconds_apart =
        std::fabs(now_modified - scanned.modified) * static_cast<double>(kSecondsPerDay);
    if (seconds_apart >= 1.0) return {ItemCheck::Status::kChanged, 0};
  }
  return {ItemCheck::Status::kUnchanged, 0};
}

}  // namespace quarvel
