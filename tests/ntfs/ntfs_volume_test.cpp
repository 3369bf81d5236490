// Whole-volume scans of real NTFS images, compared with The Sleuth Kit, and the ways a
// volume can fail to open.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "core/model/name_fold.h"
#include "core/model/ntfs_files.h"
#include "core/ntfs/ntfs_decode.h"
#include "core/ntfs/ntfs_volume.h"
#include "core/platform/fs_names.h"
#include "support/ntfs_images.h"
#include "support/prerequisites.h"

namespace quarvel {
namespace {

using test::FeaturePaths;
using test::ScannedEntry;
using test::TskEntry;

std::unique_ptr<TNTFS_FILES> Scan(const std::string& source) {
  std::unique_ptr<TNTFS_FILES> files = TNTFS_FILES::CreateVolume(source);
  files->ProcessMFTRecords();
  files->CalculateDirSizes(true, false, false, false, false);
  return files;
}

// Compares the tree of a scan with the listing of The Sleuth Kit (or of ntfs-3g, in the same
// form). Differences by design:
// - streams: fls lists every named stream as "file:stream" (and index-only system files such
//   as $Extend/$ObjId only as "$ObjId:$O"); the scan has one entry per file, whose allocation
//   includes its streams. A stream entry therefore only proves that its file exists.
// - folder sizes: fls shows the size of a folder's index; the scan gives folders no size of
//   their own, so sizes are compared for files only.
// - the root, deleted entries and $OrphanFiles are not part of the comparison (fls lists no
//   root line; the scan keeps in-use records below the root only).
void ExpectSameTree(const std::vector<TskEntry>& listing, const TNTFS_FILES& files) {
  ASSERT_FALSE(listing.empty());
  std::set<std::string> tsk_paths;
  std::map<std::string, TskEntry> tsk_main;
  for (const TskEntry& entry : listing) {
    size_t name_start = entry.path.rfind('/') == std::string::npos ? 0 : entry.path.rfind('/') + 1;
    size_t colon = entry.path.find(':', name_start);
    if (colon != std::string::npos) {
      tsk_paths.insert(entry.path.substr(0, colon));
    } else {
      tsk_paths.insert(entry.path);
      tsk_main[entry.path] = entry;
    }
  }
  std::vector<std::string> collisions;
  std::map<std::string, ScannedEntry> ours = test::ScannedEntries(files, &collisions);
  EXPECT_TRUE(collisions.empty()) << collisions.front();
  for (const std::string& path : tsk_paths) EXPECT_TRUE(ours.contains(path)) << "missing " << path;
  for (const auto& [path, entry] : ours) {
    EXPECT_TRUE(tsk_paths.contains(path)) << "not listed by fls: " << path;
    auto it = tsk_main.find(path);
    if (it == tsk_main.end()) continue;
    EXPECT_EQ(entry.recno, it->second.inode) << path;
    EXPECT_EQ(entry.folder, it->second.type == 'd') << path;
    if (!entry.folder) {
      EXPECT_EQ(entry.size, it->second.size) << path;
    }
  }
}

void ExpectSameTreeAsTsk(const std::string& image, const TNTFS_FILES& files) {
  std::string error;
  std::vector<TskEntry> listing = test::TskListing(image, files.FVolumeOffset, error);
  ASSERT_TRUE(error.empty()) << error;
  ExpectSameTree(listing, files);
}

class FixtureVolumeTest : public ::testing::TestWithParam<std::string> {};

TEST_P(FixtureVolumeTest, TreeMatchesSleuthKitOrNtfs3g) {
  std::string reason;
  std::string image = test::FixtureImage(GetParam(), reason);
  ASSERT_FALSE(image.empty()) << reason;
  std::unique_ptr<TNTFS_FILES> files = Scan(image);
  ASSERT_FALSE(files->WasError) << files->ErrorMEssage;
  // A healthy volume is read completely: no record counts as damaged or missing.
  EXPECT_TRUE(files->Gaps.Empty()) << files->Gaps.Summary();
  EXPECT_FALSE(files->FMftBitmap.empty());
  ASSERT_NE(files->MFTRoot, nullptr);
  EXPECT_EQ(files->MFTRoot->RecNo, kRootRecNo);
  EXPECT_EQ(files->MFTRoot->Name(), FileNameToUtf16(std::filesystem::canonical(image).string()));
  if (files->FVolData.BytesPerCluster <= 65536) {
    ExpectSameTreeAsTsk(image, *files);
    return;
  }
  // The Sleuth Kit does not read volumes with clusters above 64 KiB; ntfs-3g does.
  std::string error;
  std::vector<TskEntry> listing = test::Ntfs3gListing(image, files->FVolumeOffset, error);
  QUARVEL_REQUIRE(error.empty(), error);
  ExpectSameTree(listing, *files);
  // Allocation counts whole clusters: the 128 KiB $UpCase takes one, and the volume's totals
  // are not rescaled as if its clusters had been guessed.
  std::map<std::string, ScannedEntry> ours = test::ScannedEntries(*files);
  EXPECT_EQ(ours["$UpCase"].alloc, files->FVolData.BytesPerCluster);
  EXPECT_GE(files->MFTRoot->SubFoldersTotSizeAlloc(), files->MFTRoot->SubFoldersTotSize());
}

INSTANTIATE_TEST_SUITE_P(WindowsImages, FixtureVolumeTest,
                         ::testing::ValuesIn(test::FixtureImageNames()), [](const auto& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

class FeatureImageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    image_ = new std::string(test::FeatureImage(*reason_));
    if (!image_->empty()) {
      files_ = Scan(*image_).release();
      entries_ = new std::map<std::string, ScannedEntry>(test::ScannedEntries(*files_));
    }
  }
  static void TearDownTestSuite() {
    delete files_;
    delete entries_;
    delete image_;
    files_ = nullptr;
    entries_ = nullptr;
    image_ = nullptr;
  }
  void SetUp() override { QUARVEL_REQUIRE(!image_->empty(), *reason_); }
  const ScannedEntry& Entry(const std::string& path) {
    static const ScannedEntry none{};
    auto it = entries_->find(path);
    EXPECT_NE(it, entries_->end()) << path;
    return it == entries_->end() ? none : it->second;
  }

  static inline std::string* reason_ = new std::string();
  static inline std::string* image_ = nullptr;
  static inline TNTFS_FILES* files_ = nullptr;
  static inline std::map<std::string, ScannedEntry>* entries_ = nullptr;
};

TEST_F(FeatureImageTest, TreeMatchesSleuthKit) {
  ASSERT_FALSE(files_->WasError) << files_->ErrorMEssage;
  EXPECT_TRUE(files_->Gaps.Empty()) << files_->Gaps.Summary();
  EXPECT_FALSE(files_->FMftBitmap.empty());
  ExpectSameTreeAsTsk(*image_, *files_);
}

TEST_F(FeatureImageTest, AllocationMatchesSleuthKitForStreamsSparseAndCompressedFiles) {
  struct Case {
    const char* path;
    uint64_t size;
  };
  const Case cases[] = {
      {FeaturePaths::kStreams, 3000},          // two named streams, one non-resident
      {FeaturePaths::kSparse, (8 << 20) + 3},  // two clusters written, the rest a hole
      {FeaturePaths::kCompressed, 0},          // size checked against fls above
      {FeaturePaths::kManyLinks, 5000},        // $DATA behind an attribute list
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const ScannedEntry& entry = Entry(c.path);
    if (c.size != 0) {
      EXPECT_EQ(entry.size, c.size);
    }
    EXPECT_EQ(entry.alloc, test::TskAllocatedBytes(*image_, 0, entry.recno, 4096));
  }
  // Stored clusters only: far below the logical size for the hole and the compressed text.
  EXPECT_LT(Entry(FeaturePaths::kSparse).alloc, 3u * 4096);
  EXPECT_LT(Entry(FeaturePaths::kCompressed).alloc, Entry(FeaturePaths::kCompressed).size / 2);
}

TEST_F(FeatureImageTest, HardLinksCountTheirSizeEverywhereButTheirAllocationOnce) {
  const ScannedEntry& a = Entry(FeaturePaths::kHardLinkA);
  const ScannedEntry& b = Entry(FeaturePaths::kHardLinkB);
  EXPECT_EQ(a.recno, b.recno);
  EXPECT_EQ(a.size, 10000u);
  EXPECT_EQ(b.size, 10000u);
  EXPECT_NE(a.do_not_count, b.do_not_count);

  int links = 0;
  for (const auto& [path, entry] : *entries_) {
    if (path.starts_with("many-links/")) {
      ++links;
      EXPECT_EQ(entry.size, 5000u) << path;
      EXPECT_EQ(entry.recno, Entry(FeaturePaths::kManyLinks).recno) << path;
    }
  }
  EXPECT_EQ(links, FeaturePaths::kManyLinkCount + 1);
}

TEST_F(FeatureImageTest, DeepTreesAndNonAsciiNamesKeepTheirPaths) {
  std::string deep = "deep";
  for (int i = 0; i < FeaturePaths::kDepth; ++i) deep += "/level" + std::to_string(i);
  EXPECT_EQ(Entry(deep + "/leaf.txt").size, 4u);
  for (const char* name :
       {"Résumé.txt", "Ünïcödé-名前.txt", "emoji-\xF0\x9F\x8E\x89.txt", "Straße"}) {
    EXPECT_EQ(Entry(std::string("names/") + name).size, std::string(name).size()) << name;
  }
}

TEST_F(FeatureImageTest, VolumeDataComesFromTheBootSectorAndMft) {
  const TNTFS_VOLUME_DATA_BUFFER& v = files_->FVolData;
  EXPECT_EQ(v.BytesPerSector, 512u);
  EXPECT_EQ(v.BytesPerCluster, 4096u);
  EXPECT_EQ(v.BytesPerFileRecordSegment, 1024u);
  EXPECT_EQ(v.ClustersPerFileRecordSegment, 0u);
  EXPECT_EQ(v.NumberSectors * 512 + 512, int64_t{48} << 20);  // mkntfs keeps one backup sector
  EXPECT_EQ(v.TotalClusters, v.NumberSectors / 8);
  EXPECT_GT(v.FreeClusters, 0);
  EXPECT_LT(v.FreeClusters, v.TotalClusters);
  EXPECT_EQ(v.MftValidDataLength % 1024, 0);
  EXPECT_GT(v.MftValidDataLength / 1024, 700 + 40);
  EXPECT_EQ(files_->NumMFTRecords, v.MftValidDataLength / 1024);
  EXPECT_EQ(files_->FDriveLetter, 0);
  EXPECT_EQ(files_->FBytesPerCluster, 4096u);
  EXPECT_EQ(files_->FFreeBytes, static_cast<uint64_t>(v.FreeClusters) * 4096);
}

// A disk image: a partition table followed by the feature volume at 1 MiB.
void WriteDiskImage(const std::string& volume, const std::string& disk, bool gpt, int slot) {
  namespace fs = std::filesystem;
  const uint64_t volume_bytes = fs::file_size(volume);
  const uint64_t start_lba = 2048;
  std::vector<uint8_t> head(start_lba * 512, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) head[at + k] = static_cast<uint8_t>(v >> (8 * k));
  };
  auto put64 = [&](size_t at, uint64_t v) {
    for (int k = 0; k < 8; ++k) head[at + k] = static_cast<uint8_t>(v >> (8 * k));
  };
  head[510] = 0x55;
  head[511] = 0xAA;
  if (gpt) {
    head[446 + 4] = 0xEE;
    put32(446 + 8, 1);
    put32(446 + 12, 0xFFFFFFFF);
    std::memcpy(&head[512], "EFI PART", 8);
    put64(512 + 72, 2);    // entries at LBA 2
    put32(512 + 80, 128);  // 128 entries of 128 bytes
    put32(512 + 84, 128);
    for (int i = 0; i < slot; ++i) {
      size_t entry = 1024 + 128 * static_cast<size_t>(i);
      head[entry] = 0xA2;  // any non-zero type GUID marks a used entry
      put64(entry + 32, i + 1 == slot ? start_lba : 34);
    }
  } else {
    for (int i = 0; i < slot; ++i) {
      size_t entry = 446 + 16 * static_cast<size_t>(i);
      head[entry + 4] = i + 1 == slot ? 0x07 : 0x83;
      put32(entry + 8, i + 1 == slot ? start_lba : 1);
      put32(entry + 12, 100);
    }
  }
  std::ofstream(disk, std::ios::binary)
      .write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
  ASSERT_EQ(test::RunCommand("dd if=" + volume + " of=" + disk +
                             " bs=1M seek=1 conv=sparse,notrunc status=none"),
            0);
  ASSERT_EQ(fs::file_size(disk), volume_bytes + (1 << 20));
}

TEST_F(FeatureImageTest, PartitionedDiskImagesOpenTheirNtfsPartition) {
  struct Case {
    bool gpt;
    int slot;
    std::string suffix;
  };
  const Case cases[] = {
      {false, 1, ""}, {false, 3, ""}, {false, 3, "@3"}, {true, 2, ""}, {true, 2, "@2"}};
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE((c.gpt ? "GPT slot " : "MBR slot ") + std::to_string(c.slot) + c.suffix);
    std::string disk = dir / "disk.img";
    WriteDiskImage(*image_, disk, c.gpt, c.slot);
    std::unique_ptr<TNTFS_FILES> files = Scan(disk + c.suffix);
    ASSERT_FALSE(files->WasError) << files->ErrorMEssage;
    EXPECT_EQ(files->FVolumeOffset, 1u << 20);
    EXPECT_EQ(test::ScannedEntries(*files).size(), entries_->size());
  }
  std::string disk = dir / "disk.img";
  WriteDiskImage(*image_, disk, false, 2);
  EXPECT_THROW(
      {
        try {
          TNTFS_FILES::CreateVolume(disk + "@1");
        } catch (const std::runtime_error& e) {
          EXPECT_EQ(std::string(e.what()), "Could not get volume data for " + disk +
                                               "@1, Error: partition 1 is not an NTFS volume");
          throw;
        }
      },
      std::runtime_error);
}

TEST(MountedImage, TheRootIsNamedAfterTheMountPointAndTakesItsFreeSpace) {
  // An image mounted through FUSE is found by its source path in the mount table, which
  // escapes the blank in the mount point's name.
  test::TempDir dir;
  const std::string image = dir / "volume.raw";
  ASSERT_EQ(test::RunCommand("truncate -s 16M '" + image + "' && mkntfs -q -F -f '" + image +
                             "' >/dev/null 2>&1"),
            0);
  const std::string mount_point = dir / "mounted volume";
  ASSERT_TRUE(std::filesystem::create_directory(mount_point));
  ASSERT_EQ(test::RunCommand("ntfs-3g -o ro '" + image + "' '" + mount_point + "' 2>&1"), 0);
  std::unique_ptr<TNTFS_FILES> files;
  try {
    files = Scan(image);
  } catch (...) {
  }
  test::RunCommand("umount '" + mount_point + "'");
  ASSERT_NE(files, nullptr);
  EXPECT_EQ(Utf16ToFileName(files->FRootName), mount_point);
  EXPECT_GT(files->FTotalBytes, 0u);
}

TEST(VolumeOpenErrors, ReportTheSourceAndTheReason) {
  test::TempDir dir;
  std::string garbage = dir / "garbage.img";
  std::ofstream(garbage, std::ios::binary) << std::string(1 << 20, '\x5a');
  std::string ext = dir / "zeros.img";
  std::ofstream(ext, std::ios::binary) << std::string(1 << 20, '\0');
  std::string folder = dir.path();
  // A valid NTFS boot sector whose MFT holds only zeros.
  std::string broken = dir / "broken.img";
  {
    std::vector<char> sector(1 << 16, 0);
    std::memcpy(&sector[3], "NTFS    ", 8);
    sector[0x0B] = 0;
    sector[0x0C] = 2;  // 512 bytes per sector
    sector[0x0D] = 8;
    sector[0x28] = 0x7F;  // 127 sectors
    sector[0x30] = 4;     // MFT at cluster 4: zeros
    sector[0x40] = static_cast<char>(-10);
    std::ofstream(broken, std::ios::binary)
        .write(sector.data(), static_cast<std::streamsize>(sector.size()));
  }
  struct Case {
    std::string source;
    std::string message;
  };
  const Case cases[] = {
      {dir / "missing.img",
       "Could not open volume " + dir / "missing.img" + ", Error: No such file or directory"},
      {garbage, "Could not get volume data for " + garbage + ", Error: not an NTFS volume"},
      {ext, "Could not get volume data for " + ext + ", Error: not an NTFS volume"},
      {folder, "Could not get volume data for " + folder + ", Error: not a disk or image file"},
      {broken, "Could not decode first MFT record!"},
  };
  for (const Case& c : cases) {
    try {
      TNTFS_FILES::CreateVolume(c.source);
      ADD_FAILURE() << "opened " << c.source;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(BootSector, RecordSizeComesFromTheSignedClustersPerRecordByte) {
  struct Case {
    uint8_t sectors_per_cluster;
    int8_t clusters_per_record;
    uint32_t cluster_bytes;
    uint32_t record_bytes;
    bool valid;
  };
  const Case cases[] = {
      {8, -10, 4096, 1024, true},        // the usual 1 KiB records
      {8, -12, 4096, 4096, true},        // 4 KiB records
      {1, 2, 512, 1024, true},           // positive: a number of clusters
      {0xF4, -10, 2 << 20, 1024, true},  // 2 MiB clusters, coded as a negative power
      {8, -40, 4096, 0, false},          // absurd record size
      {0, -10, 0, 0, false},             // no sectors per cluster
  };
  for (const Case& c : cases) {
    uint8_t sector[512] = {};
    std::memcpy(sector + 3, "NTFS    ", 8);
    sector[0x0C] = 2;
    sector[0x0D] = c.sectors_per_cluster;
    sector[0x28] = 0;
    sector[0x29] = 0x10;  // 4096 sectors
    sector[0x2A] = 0x10;
    sector[0x30] = 2;
    sector[0x40] = static_cast<uint8_t>(c.clusters_per_record);
    TNTFS_VOLUME_DATA_BUFFER volume{};
    std::string reason;
    EXPECT_EQ(ParseNtfsBootSector(sector, volume, reason), c.valid) << reason;
    if (!c.valid) continue;
    EXPECT_EQ(volume.BytesPerCluster, c.cluster_bytes);
    EXPECT_EQ(volume.BytesPerFileRecordSegment, c.record_bytes);
    EXPECT_EQ(volume.MftStartLcn, 2);
  }
}

}  // namespace
}  // namespace quarvel
