#include "core/platform/block_devices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/ntfs_images.h"

namespace quarvel {
namespace {

// What udev records for devices when they appear: an NTFS partition whose label has a blank
// and a byte udev escapes, one without a label, a swap partition, a RAID member and a disk
// holding only a partition table. The file system of a device this user cannot open comes
// from here.
TEST(BlockDevices, ReadsTheFileSystemUdevRecorded) {
  test::TempDir udev;
  auto record = [&](const char* name, const char* text) {
    std::ofstream(udev / name) << "S:disk/by-uuid/1234\nW:12\n" << text << "G:systemd\n";
  };
  record("b8:17",
         "E:ID_FS_LABEL=Win_Data\nE:ID_FS_LABEL_ENC=Win\\x20Data\\x2f1\nE:ID_FS_TYPE=ntfs\n");
  record("b8:18", "E:ID_FS_TYPE=ntfs\nE:ID_FS_USAGE=filesystem\n");
  record("b8:19", "E:ID_FS_TYPE=swap\n");
  record("b8:20", "E:ID_FS_TYPE=linux_raid_member\n");
  record("b8:16", "E:ID_PART_TABLE_TYPE=gpt\n");
  record("b8:21", "E:ID_FS_LABEL_ENC=bad\\x2\nE:ID_FS_TYPE=vfat\n");
  struct Case {
    unsigned minor;
    bool found;
    const char* type;
    const char* label;
  };
  const Case cases[] = {
      {17, true, "ntfs", "Win Data/1"},
      {18, true, "ntfs", ""},
      {19, false, "", ""},
      {20, false, "", ""},
      {16, false, "", ""},
      {21, true, "vfat", "bad\\x2"},
      {99, false, "", ""},  // no record at all
  };
  for (const Case& c : cases) {
    BlockDevice device;
    device.dev_major = 8;
    device.dev_minor = c.minor;
    EXPECT_EQ(ReadUdevFileSystem(udev.path(), device), c.found) << c.minor;
    if (!c.found) continue;
    EXPECT_EQ(device.fs_type, c.type) << c.minor;
    EXPECT_EQ(device.label, c.label) << c.minor;
  }
}

}  // namespace
}  // namespace quarvel
