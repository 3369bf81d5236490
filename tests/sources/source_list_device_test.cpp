// The source list and disk figures against the real system: an NTFS volume made with mkntfs
// on a loop device, probed by libblkid, first unmounted and then mounted through ntfs-3g.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/sources/fill_disk_size_info.h"
#include "core/sources/source_list.h"
#include "support/ntfs_images.h"
#include "support/prerequisites.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLabel = "Quarvel Probe";

std::string Quote(const std::string& text) {
  return "'" + text + "'";
}

// An NTFS volume on a loop device, detached (and unmounted) again at the end of the test.
class NtfsLoopDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    QUARVEL_REQUIRE(test::CanBuildNtfsImages(reason), reason);
    image_ = dir_ / "volume.img";
    ASSERT_EQ(test::RunCommand("truncate -s 16M " + Quote(image_)), 0);
    ASSERT_EQ(test::RunCommand("mkntfs -F -q -f -L " + Quote(kLabel) + " " + Quote(image_) +
                               " >/dev/null 2>&1"),
              0);
    ASSERT_EQ(test::RunCommand("losetup -f --show " + Quote(image_), &device_), 0);
    device_.erase(device_.find_last_not_of('\n') + 1);
  }
  void TearDown() override {
    if (!mount_point_.empty()) test::RunCommand("umount " + Quote(mount_point_));
    if (!device_.empty()) test::RunCommand("losetup -d " + Quote(device_));
  }

  void Mount() {
    mount_point_ = dir_ / "mount point";
    fs::create_directories(mount_point_);
    ASSERT_EQ(test::RunCommand("ntfs-3g " + Quote(device_) + " " + Quote(mount_point_)), 0);
  }

  static const SourceEntry* FindEntry(const std::vector<SourceEntry>& entries,
                                      const std::string& path) {
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const SourceEntry& e) { return e.path == path; });
    return it != entries.end() ? &*it : nullptr;
  }

  test::TempDir dir_;
  std::string image_;
  std::string device_;
  std::string mount_point_;
};

TEST_F(NtfsLoopDevice, ProbedListedAndScannedAsVolume) {
  struct stat st {};
  ASSERT_EQ(::stat(device_.c_str(), &st), 0);
  const std::vector<BlockDevice> devices = ProbeBlockDevices();
  auto probed = std::find_if(devices.begin(), devices.end(),
                             [&](const BlockDevice& d) { return d.path == device_; });
  ASSERT_NE(probed, devices.end()) << device_;
  EXPECT_EQ(probed->fs_type, "ntfs");
  EXPECT_EQ(probed->label, kLabel);
  EXPECT_EQ(probed->dev_major, major(st.st_rdev));
  EXPECT_EQ(probed->dev_minor, minor(st.st_rdev));

  EXPECT_TRUE(IsReadableNtfsDevice(device_));
  EXPECT_TRUE(IsReadableNtfsDevice(image_));
  const std::string empty = dir_ / "empty.img";
  ASSERT_EQ(test::RunCommand("truncate -s 1M " + Quote(empty)), 0);
  EXPECT_FALSE(IsReadableNtfsDevice(empty));
  EXPECT_FALSE(IsReadableNtfsDevice(dir_ / "missing.img"));

  // Unmounted: listed under its device, read through its MFT, no disk figures.
  std::vector<SourceEntry> entries = BuildSourceList(GatherSourceListInput({}));
  const SourceEntry* entry = FindEntry(entries, device_);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->text, "[" + device_ + "] " + kLabel + " (ntfs)");
  EXPECT_EQ(entry->kind, kSourceKindNtfsDrive);
  ScanSource source;
  std::string error;
  ASSERT_TRUE(ScanSourceOfEntry(*entry, source, error)) << error;
  EXPECT_EQ(source.kind, SourceKind::kNtfsVolume);
  EXPECT_EQ(source.path, device_);
  EXPECT_FALSE(FillDiskSizeInfo(device_).hastotalandfreespace);

  // Mounted: listed under its mount point instead, still read through the device's MFT, and
  // the device has the figures of its mount point.
  Mount();
  entries = BuildSourceList(GatherSourceListInput({}));
  EXPECT_EQ(FindEntry(entries, device_), nullptr);
  entry = FindEntry(entries, mount_point_);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->text, "[" + mount_point_ + "] " + kLabel + " (ntfs)");
  EXPECT_EQ(entry->kind, kSourceKindNtfsDrive);
  EXPECT_EQ(entry->device, device_);
  ASSERT_TRUE(ScanSourceOfEntry(*entry, source, error)) << error;
  EXPECT_EQ(source.kind, SourceKind::kNtfsVolume);
  EXPECT_EQ(source.path, device_);
  EXPECT_EQ(source.display, mount_point_);

  struct statvfs vfs {};
  ASSERT_EQ(::statvfs(mount_point_.c_str(), &vfs), 0);
  const TDiskSizeInfo info = FillDiskSizeInfo(device_);
  EXPECT_EQ(info.itempath, device_);
  ASSERT_TRUE(info.hastotalandfreespace);
  EXPECT_EQ(info.totalspace, static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize);
  EXPECT_EQ(info.freespace, static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize);
  EXPECT_GT(info.totalspace, 15u << 20);
  EXPECT_LT(info.freespace, info.totalspace);
}

TEST(FillDiskSizeInfo, FoldersHaveFiguresFilesAndMissingPathsNone) {
  test::TempDir dir;
  std::ofstream(dir / "list.csv") << "x";
  const TDiskSizeInfo folder = FillDiskSizeInfo(dir.path());
  EXPECT_EQ(folder.itempath, dir.path());
  EXPECT_TRUE(folder.hastotalandfreespace);
  EXPECT_GT(folder.totalspace, 0u);
  EXPECT_LE(folder.freespace, folder.totalspace);
  // df's figures: Avail is what this user may fill; the blocks kept for root are the rest of
  // what is free.
  struct statvfs vfs {};
  ASSERT_EQ(::statvfs(dir.path().c_str(), &vfs), 0);
  const uint64_t unit = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
  EXPECT_EQ(folder.reservedspace, static_cast<uint64_t>(vfs.f_bfree - vfs.f_bavail) * unit);
  for (const std::string& path : {dir / "list.csv", dir / "missing", std::string()}) {
    const TDiskSizeInfo none = FillDiskSizeInfo(path);
    EXPECT_EQ(none.itempath, path);
    EXPECT_FALSE(none.hastotalandfreespace) << path;
    EXPECT_EQ(none.totalspace, 0u);
    EXPECT_EQ(none.freespace, 0u);
  }
}

}  // namespace
}  // namespace quarvel
