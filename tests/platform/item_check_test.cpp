/*
 * Tests CheckItemUnchanged, which compares a path's current state with a ScannedItem built from
 * lstat. Each case rebuilds the same file and folder, scans one path, applies its change and
 * expects Unchanged, Changed or Gone. A file counts as changed when its type, size or modification
 * time differs, and a folder only when its type does.
 */
#include "core/platform/item_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "support/ntfs_images.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFileOfSize;

// Uses lstat, so a link is described as itself; for a folder only is_folder is set, which is why a
// folder whose contents change still counts as unchanged.
ScannedItem ScanOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  ScannedItem scanned;
  scanned.is_folder = S_ISDIR(st.st_mode);
  if (!scanned.is_folder) {
    scanned.size = static_cast<uint64_t>(st.st_size);
    scanned.modified = DateTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  }
  return scanned;
}

void SetModified(const std::string& path, int64_t seconds_later) {
  // Moves the modification time forward without touching the size, so only the time can show that
  // the file changed.
  fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(seconds_later));
}

// An item is acted on only when it is still what the scan saw.
TEST(CheckItemUnchanged, ComparesTypeSizeAndTime) {
  TempDir dir;
  const std::string file = dir / "file";
  const std::string folder = dir / "folder";
  struct Case {
    const char* name;
    std::string path;
    std::function<void()> change;
    ItemCheck::Status status;
  };
  const Case cases[] = {
      {"untouched file", file, [] {}, ItemCheck::Status::kUnchanged},
      {"removed", file, [&] { fs::remove(file); }, ItemCheck::Status::kGone},
      {"grown", file, [&] { WriteFileOfSize(file, 101); }, ItemCheck::Status::kChanged},
      {"same size, written later", file, [&] { SetModified(file, 5); },
       ItemCheck::Status::kChanged},
      {"replaced by a folder", file,
       [&] {
         fs::remove(file);
         fs::create_directory(file);
       },
       ItemCheck::Status::kChanged},
      {"replaced by a link", file,
       [&] {
         fs::remove(file);
         fs::create_symlink(folder, file);
       },
       ItemCheck::Status::kChanged},
      {"folder whose contents changed", folder, [&] { WriteFileOfSize(folder + "/new", 1); },
       ItemCheck::Status::kUnchanged},
      {"folder replaced by a file", folder,
       [&] {
         fs::remove_all(folder);
         WriteFileOfSize(folder, 0);
       },
       ItemCheck::Status::kChanged},
      {"parent replaced by a file", dir / "folder/inner",
       [&] {
         fs::remove_all(folder);
         WriteFileOfSize(folder, 0);
       },
       ItemCheck::Status::kGone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all rather than remove, since the previous case may have left a folder or a link
    // where the file was.
    fs::remove_all(file);
    fs::remove_all(folder);
    WriteFileOfSize(file, 100);
    fs::create_directory(folder);
    // folder/inner is only scanned in the last case: once its parent becomes a file the path can
    // no longer be looked up, which counts as Gone, not Changed.
    WriteFileOfSize(dir / "folder/inner", 3);
    const ScannedItem scanned = ScanOf(c.path);
    c.change();
    EXPECT_EQ(CheckItemUnchanged(c.path, scanned).status, c.status);
  }
}

}  // namespace
}  // namespace quarvel
