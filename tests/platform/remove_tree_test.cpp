#include "core/platform/remove_tree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "support/ntfs_images.h"
#include "support/prerequisites.h"
#include "support/scoped_mount.h"

namespace quarvel {
namespace {

using testing::MountSetup;
using testing::ScopedMount;

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFileOfSize;

TEST(OutermostPaths, KeepsEachItemOnceAndDropsWhatLiesInsideAnother) {
  struct Case {
    std::vector<std::string> in;
    std::vector<std::string> out;
  };
  const Case cases[] = {
      {{"/a/b/file", "/a/b"}, {"/a/b"}},
      {{"/a/b/", "/a//b", "/a/b"}, {"/a/b"}},
      {{"/a/bc", "/a/b"}, {"/a/bc", "/a/b"}},  // a name prefix is no nesting
      {{"/x/1", "/y", "/x/2", "/y/z/w"}, {"/x/1", "/y", "/x/2"}},
      {{"/", "/etc"}, {"/"}},  // kept to be refused, never widened to what it holds
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OutermostPaths(c.in), c.out) << ::testing::PrintToString(c.in);
  }
}

// A folder with a file inside it, selected together, is removed once: every item counts once
// and the nested file is no failure.
TEST(RemovePaths, NestedSelectionIsRemovedOnceWithItsSizes) {
  TempDir dir;
  WriteFileOfSize(dir / "sel/a.bin", 100);
  WriteFileOfSize(dir / "sel/sub/b.bin", 20);
  WriteFileOfSize(dir / "single.txt", 3);
  WriteFileOfSize(dir / "stays.txt", 1);
  std::vector<uint64_t> progress_items;
  RemoveOptions options;
  options.on_progress = [&](const RemoveProgress& p) { progress_items.push_back(p.items_removed); };
  RemoveResult result =
      RemovePaths({dir / "sel/sub/b.bin", dir / "sel", dir / "single.txt", dir / "sel/"}, options);
  EXPECT_TRUE(result.failures.empty()) << result.failures.front().path;
  EXPECT_FALSE(result.cancelled);
  EXPECT_EQ(result.items_removed, 5u);  // a.bin, b.bin, sub, sel, single.txt
  EXPECT_EQ(result.bytes_removed, 123u);
  EXPECT_EQ(progress_items, (std::vector<uint64_t>{1, 2, 3, 4, 5}));
  EXPECT_FALSE(fs::exists(dir / "sel"));
  EXPECT_FALSE(fs::exists(dir / "single.txt"));
  EXPECT_TRUE(fs::exists(dir / "stays.txt"));
}

// A link is removed itself, whether selected or met inside a selected folder; what it points
// to is left as it was.
TEST(RemovePaths, LinksAreRemovedNotFollowed) {
  TempDir dir;
  WriteFileOfSize(dir / "outside/keep.txt", 5);
  WriteFileOfSize(dir / "sel/file", 1);
  fs::create_directory_symlink(dir / "outside", dir / "sel/into-outside");
  fs::create_directory_symlink(dir / "outside", dir / "link-selected");
  RemoveResult result = RemovePaths({dir / "link-selected", dir / "sel"});
  EXPECT_TRUE(result.failures.empty());
  EXPECT_EQ(result.items_removed, 4u);
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "link-selected")));
  EXPECT_FALSE(fs::exists(dir / "sel"));
  EXPECT_TRUE(fs::exists(dir / "outside/keep.txt"));
}

// Another file system mounted inside a selected folder - a tmpfs, or a bind mount of the same
// file system, which has the same device number - is not entered: its files survive, the
// failure names the mount point, and only the folders above it stay.
TEST(RemovePaths, MountPointsInsideAreNotEnteredAndReported) {
  for (bool bind : {false, true}) {
    SCOPED_TRACE(bind ? "bind mount" : "tmpfs");
    TempDir dir;
    WriteFileOfSize(dir / "elsewhere/precious", 7);
    WriteFileOfSize(dir / "sel/plain.txt", 2);
    WriteFileOfSize(dir / "sel/deep/other.txt", 2);
    fs::create_directories(dir / "sel/deep/mnt");
    ScopedMount mount(dir / "sel/deep/mnt",
                      bind ? MountSetup::Bind(dir / "elsewhere") : MountSetup());
    QUARVEL_REQUIRE(mount.mounted(), "mounting needs root");
    if (!bind) WriteFileOfSize(dir / "sel/deep/mnt/precious", 7);

    RemoveResult result = RemovePaths({dir / "sel"});
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].path, dir / "sel/deep/mnt");
    EXPECT_EQ(result.failures[0].kind, RemoveFailure::Kind::kMountPoint);
    EXPECT_TRUE(fs::exists(dir / "sel/deep/mnt/precious"));
    EXPECT_FALSE(fs::exists(dir / "sel/plain.txt"));
    EXPECT_FALSE(fs::exists(dir / "sel/deep/other.txt"));
    EXPECT_EQ(result.items_removed, 2u);

    // The mount point itself, selected, is refused the same way.
    RemoveResult direct = RemovePaths({dir / "sel/deep/mnt"});
    ASSERT_EQ(direct.failures.size(), 1u);
    EXPECT_EQ(direct.failures[0].kind, RemoveFailure::Kind::kMountPoint);
    EXPECT_TRUE(fs::exists(dir / "sel/deep/mnt/precious"));
  }
}

// Cancelling stops before the next item: what was removed is gone, the rest is untouched.
TEST(RemovePaths, CancelStopsBetweenItems) {
  TempDir dir;
  for (int i = 0; i < 10; ++i) WriteFileOfSize(dir / ("sel/f" + std::to_string(i)), 1);
  WriteFileOfSize(dir / "later.txt", 1);
  std::atomic<bool> cancel{false};
  RemoveOptions options;
  options.cancel = &cancel;
  options.on_progress = [&](const RemoveProgress& p) {
    if (p.items_removed == 3) cancel = true;
  };
  RemoveResult result = RemovePaths({dir / "sel", dir / "later.txt"}, options);
  EXPECT_TRUE(result.cancelled);
  EXPECT_EQ(result.items_removed, 3u);
  EXPECT_TRUE(result.failures.empty());
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "sel"), {}), 7);
  EXPECT_TRUE(fs::exists(dir / "later.txt"));
}

// What cannot be removed is listed with the system's reason; the other items go on.
TEST(RemovePaths, FailuresAreListedWithTheSystemsReason) {
  TempDir dir;
  fs::create_directories(dir / "ro");
  WriteFileOfSize(dir / "ro/locked.txt", 1);
  WriteFileOfSize(dir / "free.txt", 1);
  ScopedMount read_only(dir / "ro", MountSetup::Bind(dir / "ro", true));
  QUARVEL_REQUIRE(read_only.mounted(), "mounting needs root");
  RemoveResult result =
      RemovePaths({dir / "ro/locked.txt", dir / "free.txt", dir / "missing", "/a/../b", ""});
  ASSERT_EQ(result.failures.size(), 4u);
  EXPECT_EQ(result.failures[0].path, dir / "ro/locked.txt");
  EXPECT_EQ(result.failures[0].error, EROFS);
  EXPECT_EQ(result.failures[0].reason, std::strerror(EROFS));
  EXPECT_EQ(result.failures[1].path, dir / "missing");
  EXPECT_EQ(result.failures[1].error, ENOENT);
  EXPECT_EQ(result.failures[2].kind, RemoveFailure::Kind::kBadPath);
  EXPECT_EQ(result.failures[3].kind, RemoveFailure::Kind::kBadPath);
  EXPECT_TRUE(fs::exists(dir / "ro/locked.txt"));
  EXPECT_FALSE(fs::exists(dir / "free.txt"));

  // The root holds every other path, so it stands alone, and is refused.
  RemoveResult root = RemovePaths({dir / "ro/locked.txt", "/"});
  ASSERT_EQ(root.failures.size(), 1u);
  EXPECT_EQ(root.failures[0].kind, RemoveFailure::Kind::kBadPath);
  EXPECT_EQ(root.items_removed, 0u);
}

// A tree far deeper than the path length limit and the open-descriptor budget is removed
// whole, and a sibling beside it is not touched.
TEST(RemovePaths, RemovesTreesDeeperThanAnyPathLimit) {
  TempDir dir;
  fs::create_directories(dir / "deep");
  WriteFileOfSize(dir / "sibling", 1);
  int fd = ::open((dir / "deep").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  const int kDepth = 500;  // 5,000 characters of path, past PATH_MAX
  for (int level = 0; level < kDepth; ++level) {
    ASSERT_EQ(::mkdirat(fd, "level-dir", 0755), 0) << strerror(errno);
    int next = ::openat(fd, "level-dir", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  int file = ::openat(fd, "bottom.txt", O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(file, 0);
  ASSERT_EQ(::write(file, "abc", 3), 3);
  ::close(file);
  ::close(fd);

  RemoveResult result = RemovePaths({dir / "deep"});
  EXPECT_TRUE(result.failures.empty());
  EXPECT_EQ(result.items_removed, static_cast<uint64_t>(kDepth) + 2);
  EXPECT_EQ(result.bytes_removed, 3u);
  EXPECT_FALSE(fs::exists(dir / "deep"));
  EXPECT_TRUE(fs::exists(dir / "sibling"));
}

}  // namespace
}  // namespace quarvel
