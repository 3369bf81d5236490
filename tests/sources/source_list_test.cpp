#include "core/sources/source_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace quarvel {
namespace {

namespace fs = std::filesystem;

// A recorded mount table: the root file system, the pseudo and runtime file systems a
// desktop has, a snap, an NTFS drive through ntfs-3g, one through the kernel driver that this
// user cannot read, a bind mount of a folder of "/", a name with a blank, a mount point
// mounted over, btrfs subvolumes and the USB stick mounted a second time.
constexpr const char* kMountInfo =
    R"(22 1 254:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw
23 22 0:21 / /proc rw,nosuid - proc proc rw
24 22 0:22 / /sys rw,nosuid - sysfs sysfs rw
25 22 0:6 / /dev rw,nosuid - devtmpfs udev rw
26 25 0:24 / /dev/shm rw - tmpfs tmpfs rw
27 22 0:25 / /run rw - tmpfs tmpfs rw
28 27 0:26 / /run/user/1000 rw - tmpfs tmpfs rw
29 22 0:27 / /tmp rw - tmpfs tmpfs rw
30 22 7:3 / /snap/core/123 ro - squashfs /dev/loop3 ro
31 22 0:50 / /mnt/win rw - fuseblk /dev/sdb1 rw
32 22 8:33 / /mnt/ro rw - ntfs3 /dev/sdc1 rw
33 22 254:2 /var/www /srv/www rw - ext4 /dev/sda2 rw
34 22 8:49 / /media/usb\040stick rw - vfat /dev/sdd1 rw
this line is not a mount
35 22 8:65 / /data rw - ext4 /dev/sde1 rw
36 22 8:81 / /data rw - xfs /dev/sdf1 rw
37 22 0:40 /@home /home rw - btrfs /dev/sdh2 rw
38 22 0:40 /@var /var rw - btrfs /dev/sdh2 rw
39 22 8:49 / /mnt/again rw - vfat /dev/sdd1 rw
)";

std::vector<BlockDevice> Devices() {
  return {
      {"/dev/sda2", "ext4", "system", 254, 2}, {"/dev/sdb1", "ntfs", "Windows", 8, 17},
      {"/dev/sdc1", "ntfs", "", 8, 33},        {"/dev/sdd1", "vfat", "USB", 8, 49},
      {"/dev/sdg1", "ntfs", "Backup", 8, 97},  {"/dev/sdg2", "ntfs", "Locked", 8, 98},
      {"/dev/sdg3", "ext4", "Linux", 8, 99},   {"/dev/sdh2", "btrfs", "", 8, 114},
  };
}

SourceListInput RecordedInput() {
  SourceListInput input;
  input.mounts = ParseMountInfo(kMountInfo);
  input.block_devices = Devices();
  input.user_folders = {"/home/ann/Data", "", "/srv"};
  input.readable_ntfs = [](const std::string& device) {
    return device == "/dev/sdb1" || device == "/dev/sdg1";
  };
  input.translate = [](std::string_view id) { return "T(" + std::string(id) + ")"; };
  return input;
}

TEST(SourceList, ParsesRecordedMountInfo) {
  std::vector<MountEntry> mounts = ParseMountInfo(kMountInfo);
  ASSERT_EQ(mounts.size(), 18u);  // the line that is no mount is skipped
  EXPECT_EQ(mounts[12].mount_point, "/media/usb stick");
  EXPECT_EQ(mounts[12].source, "/dev/sdd1");
  EXPECT_EQ(mounts[11].root, "/var/www");
  EXPECT_EQ(mounts[10].dev_major, 8u);
  EXPECT_EQ(mounts[10].dev_minor, 33u);
  EXPECT_TRUE(ParseMountInfo("").empty());
}

TEST(SourceList, EntriesOfRecordedSystem) {
  struct Expected {
    std::string text;
    SourceEntryKind kind;
    std::string path;
    std::string device;
  };
  const Expected expected[] = {
      {"[/] system (ext4)", kSourceKindDrive, "/", "/dev/sda2"},
      {"[/data] /dev/sdf1 (xfs)", kSourceKindDrive, "/data", "/dev/sdf1"},
      {"[/home] /dev/sdh2 (btrfs)", kSourceKindDrive, "/home", "/dev/sdh2"},
      {"[/media/usb stick] USB (vfat)", kSourceKindDrive, "/media/usb stick", "/dev/sdd1"},
      {"[/mnt/ro] /dev/sdc1 (ntfs3)", kSourceKindNtfsDrive, "/mnt/ro", "/dev/sdc1"},
      {"[/mnt/win] Windows (ntfs)", kSourceKindNtfsDrive, "/mnt/win", "/dev/sdb1"},
      {"[/tmp] tmpfs (tmpfs)", kSourceKindDrive, "/tmp", "tmpfs"},
      {"[/var] /dev/sdh2 (btrfs)", kSourceKindDrive, "/var", "/dev/sdh2"},
      {"[/dev/sdg1] Backup (ntfs)", kSourceKindNtfsDrive, "/dev/sdg1", "/dev/sdg1"},
      {"[/dev/sdg2] Locked (ntfs)", kSourceKindNtfsDrive, "/dev/sdg2", "/dev/sdg2"},
      {"/home/ann/Data", kSourceKindUserFolder, "/home/ann/Data", ""},
      {"/srv", kSourceKindUserFolder, "/srv", ""},
      {"<T(选择文件夹)...>", kSourceKindSelectFolder, "", ""},
      {"<T(选择多个)...>", kSourceKindSelectMultiple, "", ""},
      {"<T(MFT 文件)>", kSourceKindMftFile, "", ""},
      {"<T(CSV 文件)>", kSourceKindCsvFile, "", ""},
  };
  std::vector<SourceEntry> entries = BuildSourceList(RecordedInput());
  ASSERT_EQ(entries.size(), std::size(expected));
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].text, expected[i].text) << i;
    EXPECT_EQ(entries[i].kind, expected[i].kind) << entries[i].text;
    EXPECT_EQ(entries[i].path, expected[i].path) << entries[i].text;
    EXPECT_EQ(entries[i].device, expected[i].device) << entries[i].text;
  }
}

// Every NTFS volume is an NTFS entry whether this user can read it or not (the elevated
// helper reads what it cannot). A FUSE mount is NTFS only when its device says so: a probed or
// recorded block device, else an image file that is readable NTFS.
TEST(SourceList, NtfsEntriesDoNotDependOnReadingTheDevice) {
  SourceListInput input = RecordedInput();
  for (MountEntry& m : ParseMountInfo("40 22 0:60 / /mnt/img rw - fuseblk /srv/disk.img rw\n"
                                      "41 22 0:61 / /mnt/exfat rw - fuseblk /dev/sdi1 rw\n")) {
    input.mounts.push_back(std::move(m));
  }
  input.block_devices.push_back({"/dev/sdi1", "exfat", "", 8, 129, false});
  for (const bool image_is_ntfs : {false, true}) {
    input.readable_ntfs = [&](const std::string& device) {
      return image_is_ntfs && device == "/srv/disk.img";
    };
    std::map<std::string, SourceEntryKind> kinds;
    for (const SourceEntry& e : BuildSourceList(input)) kinds[e.path] = e.kind;
    SCOPED_TRACE(image_is_ntfs);
    EXPECT_EQ(kinds.at("/mnt/win"), kSourceKindNtfsDrive);
    EXPECT_EQ(kinds.at("/mnt/ro"), kSourceKindNtfsDrive);
    EXPECT_EQ(kinds.at("/dev/sdg2"), kSourceKindNtfsDrive);
    EXPECT_EQ(kinds.at("/mnt/exfat"), kSourceKindDrive);
    EXPECT_EQ(kinds.at("/mnt/img"), image_is_ntfs ? kSourceKindNtfsDrive : kSourceKindDrive);
    EXPECT_EQ(kinds.count("/dev/sdg3"), 0u);  // an unmounted ext4 partition is no source
  }
}

TEST(SourceList, DefaultAndDriveLookup) {
  auto entry = [](std::string path, SourceEntryKind kind) {
    SourceEntry e;
    e.text = path;
    e.path = std::move(path);
    e.kind = kind;
    return e;
  };
  const std::vector<SourceEntry> with_root = {
      entry("/boot", kSourceKindDrive), entry("/home", kSourceKindDrive),
      entry("/", kSourceKindNtfsDrive), entry("", kSourceKindSelectFolder)};
  // A user folder "/" is a folder walk, not the root file system's entry.
  const std::vector<SourceEntry> without_root = {entry("/", kSourceKindUserFolder),
                                                 entry("/data", kSourceKindDrive),
                                                 entry("", kSourceKindSelectFolder)};
  EXPECT_EQ(DefaultSourceIndex(with_root), 2);
  EXPECT_EQ(DefaultSourceIndex(without_root), 0);
  EXPECT_EQ(DefaultSourceIndex({}), -1);

  EXPECT_EQ(FindDriveEntry(with_root, "/home/"), 1);
  EXPECT_EQ(FindDriveEntry(with_root, "/home/ann"), -1);
  EXPECT_EQ(FindDriveEntry(without_root, "/"), -1);
  EXPECT_EQ(FindDriveEntry(without_root, "/data"), 1);
}

TEST(SourceList, ScanSourceForEachKind) {
  fs::path dir = fs::temp_directory_path() / ("quarvel_srclist_" + std::to_string(::getpid()));
  fs::create_directories(dir / "folder");
  std::ofstream(dir / "dump.dat") << "x";
  std::ofstream(dir / "list.txt") << "x";
  const std::string folder = (dir / "folder").string();
  struct Case {
    SourceEntryKind kind;
    std::string path;
    bool ok;
    SourceKind scanned;
    std::string scanned_path;
  };
  const Case cases[] = {
      {kSourceKindDrive, folder + "/../folder", true, SourceKind::kFolder, folder},
      {kSourceKindUserFolder, folder, true, SourceKind::kFolder, folder},
      {kSourceKindSelectFolder, folder, true, SourceKind::kFolder, folder},
      // An NTFS drive entry whose mount point is an ordinary folder is walked.
      {kSourceKindNtfsDrive, folder, true, SourceKind::kFolder, folder},
      // Dumps and file lists are read as the entry says, whatever their names end with.
      {kSourceKindMftFile, (dir / "dump.dat").string(), true, SourceKind::kMftDump,
       (dir / "dump.dat").string()},
      {kSourceKindCsvFile, (dir / "list.txt").string(), true, SourceKind::kCsvFile,
       (dir / "list.txt").string()},
      {kSourceKindUserFolder, (dir / "dump.dat").string(), false, {}, ""},
      {kSourceKindUserFolder, (dir / "missing").string(), false, {}, ""},
      {kSourceKindMftFile, folder, false, {}, ""},
      {kSourceKindCsvFile, "", false, {}, ""},
      {kSourceKindSelectMultiple, folder, false, {}, ""},
  };
  for (const Case& c : cases) {
    ScanSource source;
    std::string error;
    ASSERT_EQ(ScanSourceForKind(c.kind, c.path, source, error), c.ok)
        << c.kind << " " << c.path << ": " << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(source.kind, c.scanned) << c.kind << " " << c.path;
    EXPECT_EQ(source.path, c.scanned_path);
    EXPECT_EQ(source.display, c.path);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quarvel
