// Portable devices above the device layer, against a fake device: the source list entries,
// device paths, capacity figures and the device walk (records, sizes, dates, names, progress,
// cancel, failing listings), on their own and through the scan driver.
#include <gtest/gtest.h>

#include <cmath>

#include "core/model/name_fold.h"
#include "core/platform/date_time.h"
#include "core/platform/fs_names.h"
#include "core/sources/mtp_device_layer.h"
#include "core/sources/portable_device_scan.h"
#include "core/sources/portable_devices.h"
#include "core/sources/scan_driver.h"
#include "core/sources/source_list.h"
#include "support/fake_device_layer.h"

namespace quarvel {
namespace {

using testing::FakeDevice;
using testing::FakeDeviceLayer;
using testing::FakeStorage;
using testing::ScopedDeviceLayer;

// The parent id of objects that lie directly in a storage.
constexpr uint32_t kRoot = kPortableStorageRoot;
// The camera's storage uses this id too and has no description; the path case "Storage 00010001"
// shows that such a storage is addressed by its id in eight hex digits.
constexpr uint32_t kInternal = 0x10001;
constexpr uint32_t kCard = 0x20001;
// The folder ids of DCIM and Camera, used as parents below and as expected resolution results.
constexpr uint32_t kDcim = 1;
constexpr uint32_t kCamera = 10;
constexpr int64_t kNotesTime = 1700000000;  // 2023-11-14 22:13:20 UTC

// A phone with an internal storage and a memory card; a camera without a friendly name whose
// storage has no description; a second device that is also called "Phone".
std::shared_ptr<FakeDeviceLayer> MakeLayer() {
  auto layer = std::make_shared<FakeDeviceLayer>();
  FakeDevice phone;
  // The camera's second field is blank, and the list and path cases show it then goes by the
  // third.
  phone.info = {"1:4", "Phone", "Acme A1", "SN1"};
  FakeStorage internal;
  // The storage's figures are total bytes first, then free bytes, as the capacity cases expect.
  internal.info = {kInternal, "Internal storage", 64000000000, 10000000000};
  // Each object is id, parent, name, folder flag, size and time, the last two optional.
  internal.objects = {
      {kDcim, kRoot, "DCIM", true},
      {2, kRoot, "Music", true},
      {3, kRoot, "notes.txt", false, 100, kNotesTime},
      {4, kRoot, "", false, 999},  // no name: not listed
      {kCamera, kDcim, "Camera", true},
      {11, kCamera, "IMG_0001.jpg", false, 3000000, 1690000000},
      {12, kCamera, "naïve 日本 a\\b.jpg", false, 500},
      {13, kCamera, "bad\xff.jpg", false, 7},
      {14, kDcim, ".thumbnails", true},
      {20, 2, "song.mp3", false, 4000},
  };
  FakeStorage card;
  card.info = {kCard, "SD card", 32000000000, 30000000000};
  card.objects = {{30, kRoot, "Backup", true}, {31, 30, "big.bin", false, 1000000000}};
  phone.storages = {internal, card};

  FakeDevice camera;
  camera.info = {"2:7", "  ", "Canon EOS 80D", ""};
  FakeStorage camera_storage;
  camera_storage.info = {kInternal, "", 8000000000, 2000000000};
  camera_storage.objects = {{1, kRoot, "IMG.CR2", false, 25000000}};
  camera.storages = {camera_storage};

  FakeDevice twin;
  // The twin has no storages, so it is listed without capacity figures, and the name "Phone"
  // resolves to the first device instead.
  twin.info = {"3:2", "Phone", "Other", ""};

  layer->devices = {phone, camera, twin};
  return layer;
}

// Walks a device path as the scan thread does and aggregates the sizes.
std::unique_ptr<TNTFS_FILES> Walk(std::shared_ptr<FakeDeviceLayer> layer, const std::string& path,
                                  const std::u16string& exclude = u"") {
  InitNameFoldTable("/nonexistent");
  auto files = CreateDeviceSource(layer, path);
  files->ProcessMFTRecords(exclude, false);
  // Sums the sizes up the tree, which fills the SubFolders figures the tests check.
  files->CalculateDirSizes(true, false, false, false, false);
  return files;
}

// FFileList holds the records in the order the walk created them.
std::vector<std::string> PathsInCreationOrder(const TNTFS_FILES& files) {
  std::vector<std::string> paths;
  for (PMFT_RECORD r : files.FFileList) paths.push_back(Utf16ToFileName(GetRecordPath(r)));
  return paths;
}

// Linear search by full path; null when no record matches.
PMFT_RECORD FindByPath(const TNTFS_FILES& files, const std::string& path) {
  for (PMFT_RECORD r : files.FFileList) {
    if (Utf16ToFileName(GetRecordPath(r)) == path) return r;
  }
  return nullptr;
}

TEST(PortableDevices, SourceListShowsDevicesAfterDrivesAndBeforeUserFolders) {
  auto layer = MakeLayer();
  SourceListInput input;
  // A single mount, the root file system, which comes first in the list.
  input.mounts = ParseMountInfo("22 1 254:2 / / rw - ext4 /dev/sda2 rw\n");
  input.portable_devices = ListPortableDevices(*layer);
  input.user_folders = {"/home/ann"};
  const std::vector<SourceEntry> entries = BuildSourceList(input);
  // Entry 0 is the mount, 1 to 3 are the devices, and 4 and 5 are the user folder and the select
  // entry.
  ASSERT_EQ(entries.size(), 9u);
  // The figures are those of the first storage, read with the list (none for a device
  // without storage).
  struct Device {
    std::string name;
    std::string id;
    bool has_space;
    uint64_t total;
    uint64_t free;
  };
  const Device devices[] = {{"Phone", "1:4", true, 64000000000, 10000000000},
                            {"Canon EOS 80D", "2:7", true, 8000000000, 2000000000},
                            {"Phone", "3:2", false, 0, 0}};
  EXPECT_EQ(entries[0].path, "/");
  for (size_t i = 0; i < 3; ++i) {
    const SourceEntry& e = entries[i + 1];
    EXPECT_EQ(e.kind, kSourceKindDevice);
    EXPECT_EQ(e.text, devices[i].name);
    // Both phones get the path "Phone"; only the device id tells the entries apart.
    EXPECT_EQ(e.path, devices[i].name);
    EXPECT_EQ(e.device, devices[i].id);
    EXPECT_EQ(e.space.hastotalandfreespace, devices[i].has_space) << e.device;
    EXPECT_EQ(e.space.totalspace, devices[i].total) << e.device;
    EXPECT_EQ(e.space.freespace, devices[i].free) << e.device;
  }
  EXPECT_EQ(entries[4].kind, kSourceKindUserFolder);
  EXPECT_EQ(entries[5].kind, kSourceKindSelectFolder);
  // Building the list opened devices to read their storages and closed each one again.
  EXPECT_EQ(layer->open_devices.load(), 0);
}

TEST(PortableDevices, GatheringTheListEnumeratesAfreshAndSurvivesAFailingLayer) {
  FakeDeviceLayer layer;
  layer.devices = MakeLayer()->devices;
  auto device_texts = [&] {
    std::vector<std::string> texts;
    // Each call enumerates the layer again, so unplugging is seen at once.
    for (const SourceEntry& e : BuildSourceList(GatherSourceListInput({}, &layer))) {
      if (e.kind == kSourceKindDevice) texts.push_back(e.text);
    }
    return texts;
  };
  EXPECT_EQ(device_texts(), (std::vector<std::string>{"Phone", "Canon EOS 80D", "Phone"}));
  layer.devices.erase(layer.devices.begin());  // the phone is unplugged
  EXPECT_EQ(device_texts(), (std::vector<std::string>{"Canon EOS 80D", "Phone"}));
  // A failing enumeration leaves the list without devices but does not fail it.
  layer.list_fails = true;
  EXPECT_TRUE(device_texts().empty());
}

TEST(PortableDevices, ResolvesDevicePaths) {
  struct Case {
    std::string path;
    bool ok;
    std::string device_id = "";
    bool in_storage = false;
    uint32_t storage = 0;
    uint32_t object = kRoot;
  };
  // Names match without regard to case, and empty parts from doubled or trailing backslashes are
  // skipped. The second part must name a storage, so "Phone\\Camera" fails.
  const Case cases[] = {
      {"Phone", true, "1:4", false, 0, kRoot},  // the first of the two devices called Phone
      {"phone\\INTERNAL STORAGE", true, "1:4", true, kInternal, kRoot},
      {"Phone\\Internal storage\\DCIM\\Camera", true, "1:4", true, kInternal, kCamera},
      {"Phone\\\\Internal storage\\DCIM\\", true, "1:4", true, kInternal, kDcim},
      {"Canon EOS 80D\\Storage 00010001", true, "2:7", true, kInternal, kRoot},
      {"Phone\\Internal storage\\notes.txt", false},  // a file is no folder
      {"Phone\\Internal storage\\Nope\\DCIM", false},
      {"Phone\\Camera", false},  // folders lie below a storage
      {"Tablet", false},
      {"", false},
  };
  auto layer = MakeLayer();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ResolvedDevicePath resolved;
    std::string error;
    ASSERT_EQ(ResolveDevicePath(*layer, c.path, resolved, error), c.ok) << error;
    // Resolving leaves no device open, whether it succeeds or fails.
    EXPECT_EQ(layer->open_devices.load(), 0);
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(resolved.device_id, c.device_id);
    EXPECT_EQ(resolved.in_storage, c.in_storage);
    if (c.in_storage) {
      EXPECT_EQ(resolved.storage.id, c.storage);
    }
    EXPECT_EQ(resolved.object, c.object);
  }
}

TEST(PortableDevices, CapacityComesFromTheStorageOfThePath) {
  struct Case {
    std::string path;
    bool ok;
    uint64_t total, free;
  };
  const Case cases[] = {
      {"Phone", true, 64000000000, 10000000000},  // the device's first storage
      {"Phone\\SD card\\Backup", true, 32000000000, 30000000000},
      {"Phone\\Internal storage", true, 64000000000, 10000000000},
      {"Tablet", false, 0, 0},
  };
  auto layer = MakeLayer();
  // The twin is renamed so that "Empty" reaches it; "Phone" always resolves to the first device.
  layer->devices[2].info.friendly_name = "Empty";  // a device without storages
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TDiskSizeInfo info;
    EXPECT_EQ(GetDeviceCapacity(*layer, c.path, info), c.ok);
    // itempath is set even when the lookup fails.
    EXPECT_EQ(info.itempath, c.path);
    EXPECT_EQ(info.hastotalandfreespace, c.ok);
    EXPECT_EQ(info.totalspace, c.total);
    EXPECT_EQ(info.freespace, c.free);
  }
  TDiskSizeInfo none;
  EXPECT_FALSE(GetDeviceCapacity(*layer, "Empty", none));
  EXPECT_FALSE(none.hastotalandfreespace);
}

TEST(PortableDevices, WalkOfADeviceMakesItsStoragesTheFirstLevel) {
  auto layer = MakeLayer();
  std::vector<int> percents;
  InitNameFoldTable("/nonexistent");
  auto files = CreateDeviceSource(layer, "Phone");
  // Records each percentage the walk reports.
  files->OnProgress = [&](int, int percent, int64_t, int64_t) { percents.push_back(percent); };
  files->ProcessMFTRecords(u"", false);
  files->CalculateDirSizes(true, false, false, false, false);

  EXPECT_FALSE(files->WasError) << files->ErrorMEssage;
  EXPECT_TRUE(files->Gaps.Empty());
  EXPECT_EQ(layer->open_devices.load(), 0);
  const std::vector<std::string> expected = {
      "Phone",
      "Phone\\Internal storage",
      "Phone\\SD card",
      "Phone\\Internal storage\\DCIM",
      "Phone\\Internal storage\\Music",
      "Phone\\Internal storage\\notes.txt",
      "Phone\\Internal storage\\DCIM\\Camera",
      "Phone\\Internal storage\\DCIM\\.thumbnails",
      "Phone\\Internal storage\\DCIM\\Camera\\IMG_0001.jpg",
      "Phone\\Internal storage\\DCIM\\Camera\\naïve 日本 a\\b.jpg",
      "Phone\\Internal storage\\DCIM\\Camera\\bad\xff.jpg",
      "Phone\\Internal storage\\Music\\song.mp3",
      "Phone\\SD card\\Backup",
      "Phone\\SD card\\Backup\\big.bin",
  };
  // A folder's children are created together when it is listed, and folders are listed depth
  // first. So DCIM's whole subtree comes before Music's file, and the internal storage before the
  // card.
  EXPECT_EQ(PathsInCreationOrder(*files), expected);

  const TMFT_RECORD* root = files->MFTRoot;
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->RecNo, kRootRecNo);
  // The root has kRootRecNo and the rest are numbered from 24 in creation order. 13 records after
  // the root end at 24 + 14 - 2 = 36.
  EXPECT_EQ(files->FFileList[1]->RecNo, 24u);
  EXPECT_EQ(files->FFileList.back()->RecNo, 24u + expected.size() - 2);
  // 100 + 3000000 + 500 + 7 + 4000 + 1000000000 = 1003004607; the unnamed 999-byte object is not
  // listed, so it is not counted.
  EXPECT_EQ(root->SubFoldersTotSize(), 100u + 3000000 + 500 + 7 + 4000 + 1000000000);
  EXPECT_EQ(root->SubFoldersTotSizeAlloc(), root->SubFoldersTotSize());
  // The 6 files are notes.txt, three images, song.mp3 and big.bin; the 7 folders are the two
  // storages, DCIM, Music, Camera, .thumbnails and Backup, and the root is not counted.
  EXPECT_EQ(root->SubFoldersNumFiles(), 6);
  EXPECT_EQ(root->SubFoldersNumDirs(), 7);
  EXPECT_EQ(FindByPath(*files, "Phone\\SD card")->SubFoldersTotSize(), 1000000000u);

  const TMFT_RECORD* notes = FindByPath(*files, "Phone\\Internal storage\\notes.txt");
  ASSERT_NE(notes, nullptr);
  EXPECT_FALSE(notes->IsDirectory());
  EXPECT_EQ(notes->AllocSize, 100u);
  EXPECT_DOUBLE_EQ(notes->ModifiedDate, DateTimeFromUnix(kNotesTime));
  // Objects carry a single time, which becomes the modified date; the created date stays 0.
  EXPECT_EQ(notes->CreatedDate, 0);
  EXPECT_TRUE(FindByPath(*files, "Phone\\Internal storage\\DCIM\\.thumbnails")->IsDirectory());
  EXPECT_EQ(FindByPath(*files, "Phone\\Internal storage\\DCIM")->FileSize, 0u);

  // The device's first storage gives the source's disk figures.
  EXPECT_EQ(files->FTotalBytes, 64000000000u);
  EXPECT_EQ(files->FFreeBytes, 10000000000u);
  ASSERT_FALSE(percents.empty());
  // Progress never goes back and ends at 100.
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_EQ(percents.back(), 100);
}

TEST(PortableDevices, WalkOfAFolderPathAndAnExcludedFolder) {
  auto layer = MakeLayer();
  // A lower-case path with a trailing backslash; the root record keeps the path as typed, without
  // that backslash.
  auto folder = Walk(layer, "phone\\internal storage\\DCIM\\");
  EXPECT_EQ(PathsInCreationOrder(*folder).front(), "phone\\internal storage\\DCIM");
  EXPECT_EQ(folder->FFileList.size(), 6u);  // DCIM, Camera, .thumbnails and three files
  EXPECT_EQ(folder->MFTRoot->SubFoldersTotSize(), 3000000u + 500 + 7);

  // An excluded folder is never listed.
  std::vector<uint32_t> listed;
  // Collects the id of every folder the walk lists.
  layer->on_list = [&](uint32_t folder_id) { listed.push_back(folder_id); };
  auto excluded = Walk(layer, "Phone\\Internal storage", u"DCIM");
  EXPECT_EQ(FindByPath(*excluded, "Phone\\Internal storage\\DCIM"), nullptr);
  // Only notes.txt and Music's song.mp3 remain: 100 + 4000.
  EXPECT_EQ(excluded->MFTRoot->SubFoldersTotSize(), 100u + 4000);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), kDcim), 0);
}

TEST(PortableDevices, CancelStopsTheWalkAfterTheCurrentFolder) {
  auto layer = MakeLayer();
  InitNameFoldTable("/nonexistent");
  auto files = CreateDeviceSource(layer, "Phone");
  layer->on_list = [&](uint32_t) {
    // The cancel comes during the second listing (DCIM); that listing's children are still
    // recorded.
    if (layer->listings == 2) files->CancelProcess();
  };
  files->ProcessMFTRecords(u"", false);
  EXPECT_EQ(layer->listings.load(), 2);
  EXPECT_FALSE(files->WasError);
  // The storages and the children of the two folders listed (Internal storage and DCIM).
  EXPECT_EQ(files->FFileList.size(), 1u + 2 + 3 + 2);
  EXPECT_EQ(layer->open_devices.load(), 0);
  // The folders still queued are marked unreached, and the folders above them incomplete.
  for (const char* path :
       {"Phone\\Internal storage\\DCIM\\Camera", "Phone\\Internal storage\\DCIM\\.thumbnails",
        "Phone\\Internal storage\\Music", "Phone\\SD card"}) {
    ASSERT_NE(FindByPath(*files, path), nullptr) << path;
    // The scan marks are read through the kRecordScanMarks mask.
    EXPECT_EQ(FindByPath(*files, path)->FileRecFlags & kRecordScanMarks, kRecordUnreached) << path;
  }
  EXPECT_EQ(files->Marks.UnreachedFolders(), 4);
  EXPECT_EQ(FindByPath(*files, "Phone\\Internal storage")->FileRecFlags & kRecordScanMarks,
            kRecordIncomplete);
  EXPECT_EQ(files->MFTRoot->FileRecFlags & kRecordScanMarks, kRecordIncomplete);
}

TEST(PortableDevices, AFailingListingKeepsWhatWasReadAndSaysSo) {
  auto layer = MakeLayer();
  layer->devices[0].failing_folders = {kDcim};
  auto files = Walk(layer, "Phone\\Internal storage");
  EXPECT_FALSE(files->WasError);
  // The failure is counted once, with an example that names the path and the reason.
  EXPECT_EQ(files->Gaps.Count(TGapKind::kUnreadableFolder), 1);
  ASSERT_EQ(files->Gaps.Examples().size(), 1u);
  EXPECT_NE(files->Gaps.Examples()[0].find("Phone\\Internal storage\\DCIM: I/O error"),
            std::string::npos)
      << files->Gaps.Examples()[0];
  // DCIM stays, empty and marked with the reason; its siblings and Music's file are read.
  const TMFT_RECORD* dcim = FindByPath(*files, "Phone\\Internal storage\\DCIM");
  ASSERT_NE(dcim, nullptr);
  EXPECT_EQ(dcim->FileRecFlags & kRecordScanMarks, kRecordUnread);
  EXPECT_EQ(files->Marks.Reason(dcim), "I/O error");
  EXPECT_EQ(files->MFTRoot->FileRecFlags & kRecordScanMarks, kRecordIncomplete);
  // DCIM's files are missing from the sum, so it is 100 + 4000.
  EXPECT_EQ(files->MFTRoot->SubFoldersTotSize(), 100u + 4000);
}

TEST(PortableDevices, ADeviceThatListsAFolderInsideItselfIsWalkedOnce) {
  auto layer = MakeLayer();
  // Camera gets a child with DCIM's own id, which turns the tree into a loop.
  layer->devices[0].storages[0].objects.push_back({kDcim, kCamera, "DCIM", true});
  auto files = Walk(layer, "Phone\\Internal storage\\DCIM");
  EXPECT_FALSE(files->WasError);
  // Camera lists DCIM again as a folder; it is recorded but not entered a second time.
  EXPECT_NE(FindByPath(*files, "Phone\\Internal storage\\DCIM\\Camera\\DCIM"), nullptr);
  // DCIM is not entered again, so its files are counted once.
  EXPECT_EQ(files->MFTRoot->SubFoldersTotSize(), 3000000u + 500 + 7);
}

TEST(PortableDevices, AnUnresolvablePathOrAClosedDeviceIsTheSourcesError) {
  const std::pair<std::string, std::string> cases[] = {
      {"Tablet", "Portable device not found: Tablet"},
      {"Phone\\Internal storage\\Nope", "Folder not found"},
      {"Canon EOS 80D", "cannot open 2:7"},
  };
  auto layer = MakeLayer();
  // Opening the camera fails, which the third case below expects.
  layer->devices[1].opens = false;
  for (const auto& [path, message] : cases) {
    SCOPED_TRACE(path);
    auto files = Walk(layer, path);
    EXPECT_TRUE(files->WasError);
    EXPECT_NE(files->ErrorMEssage.find(message), std::string::npos) << files->ErrorMEssage;
    ASSERT_NE(files->MFTRoot, nullptr);
    // Even a failed source keeps its root record and nothing else.
    EXPECT_EQ(files->FFileList.size(), 1u);
  }
}

TEST(PortableDevices, ScanDriverScansADeviceEntry) {
  auto layer = MakeLayer();
  // Object 2 is Music.
  layer->devices[0].failing_folders = {2};  // Music
  // ScanSourceOfEntry, ScanSourceForKind and the driver take no layer argument; the fake reaches
  // them through this object.
  ScopedDeviceLayer installed(layer);
  const SourceEntry entry = {"Phone", kSourceKindDevice, "Phone\\SD card", "1:4", "", {}};
  ScanSource source, missing;
  std::string error;
  ASSERT_TRUE(ScanSourceOfEntry(entry, source, error)) << error;
  EXPECT_EQ(source.kind, SourceKind::kPortableDevice);
  EXPECT_EQ(SourceFile(source), "Phone\\SD card");
  EXPECT_FALSE(ScanSourceForKind(kSourceKindDevice, "", missing, error));
  // An empty path is refused at once, while "Tablet" is accepted here and fails only when it is
  // scanned.
  ASSERT_TRUE(ScanSourceForKind(kSourceKindDevice, "Tablet", missing, error));

  ScanSource whole;
  ASSERT_TRUE(ScanSourceForKind(kSourceKindDevice, "Phone", whole, error));
  ScanDriver driver;
  driver.Run({source, whole, missing}, ScanOptions{});
  ASSERT_EQ(driver.sources().size(), 3u);
  ASSERT_NE(driver.sources()[0], nullptr);
  EXPECT_EQ(driver.sources()[0]->MFTRoot->SubFoldersTotSize(), 1000000000u);
  const TDiskSizeInfo& card = driver.disk_sizes()[0];
  EXPECT_EQ(card.itempath, "Phone\\SD card");
  EXPECT_TRUE(card.hastotalandfreespace);
  EXPECT_EQ(card.totalspace, 32000000000u);
  EXPECT_EQ(card.freespace, 30000000000u);
  // usedspace is the size of what was scanned (big.bin), not total minus free, which would be
  // 2000000000.
  EXPECT_EQ(card.usedspace, 1000000000u);
  // The whole device is read except the failing folder, and says so.
  ASSERT_NE(driver.sources()[1], nullptr);
  EXPECT_EQ(driver.sources()[1]->Gaps.Count(TGapKind::kUnreadableFolder), 1);
  EXPECT_EQ(driver.disk_sizes()[1].totalspace, 64000000000u);
  // A device that is not attached is a failed source.
  EXPECT_EQ(driver.sources()[2], nullptr);
  ASSERT_EQ(driver.errors().size(), 1u);
  // The error names the failing source's path in brackets.
  EXPECT_NE(driver.errors()[0].find("[Tablet]"), std::string::npos) << driver.errors()[0];
  EXPECT_EQ(layer->open_devices.load(), 0);
}

TEST(PortableDevices, CommandLineTargetsNamingADevicePath) {
  ScopedDeviceLayer installed(MakeLayer());
  struct Case {
    std::string target;
    bool ok;
  };
  const Case cases[] = {
      {"Phone\\Internal storage\\DCIM", true},
      {"Phone", true},
      {"./Phone", false},
      {"Phone\\Nope", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    ScanSource source;
    std::string error;
    ASSERT_EQ(ClassifyTarget(c.target, source, error), c.ok) << error;
    if (c.ok) {
      EXPECT_EQ(source.kind, SourceKind::kPortableDevice);
      EXPECT_EQ(source.path, c.target);
    } else {
      EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    }
  }
}

// The libmtp layer itself needs a device to do anything real; without one it must still
// answer: an empty (or failed) enumeration, and an open of a device that is not there fails
// with a reason.
TEST(PortableDevices, MtpLayerAnswersWithoutADevice) {
  MtpDeviceLayer layer;
  std::vector<PortableDeviceInfo> devices;
  std::string error;
  // Enumeration may fail without real hardware, but then it must give a reason.
  if (!layer.ListDevices(devices, error)) {
    EXPECT_FALSE(error.empty());
  }
  std::string open_error;
  // No attached device has this id, so the open must fail and set open_error.
  EXPECT_EQ(layer.Open("255:255", open_error), nullptr);
  EXPECT_FALSE(open_error.empty());
}

}  // namespace
}  // namespace quarvel
