// MFT dump files: writing from a volume, reading the three trailer forms, and damaged dumps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "core/model/ntfs_files.h"
#include "core/ntfs/ntfs_volume.h"
#include "core/sources/mft_dump_command.h"
#include "support/ntfs_images.h"
#include "support/prerequisites.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is closed at the end of this statement, so the whole file is on disk before
// the caller reads it again.
void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// ProcessMFTRecords must run before CalculateDirSizes, because the folder totals are summed from
// the processed records.
std::unique_ptr<TNTFS_FILES> ScanDump(const std::string& path) {
  std::unique_ptr<TNTFS_FILES> files = TNTFS_FILES::CreateFromDump(path);
  files->ProcessMFTRecords();
  files->CalculateDirSizes(true, false, false, false, false);
  return files;
}

// The feature image is dumped once per suite, and the same image is scanned directly into volume_.
// Tests compare the dump against that scan.
class MftDumpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // An empty result means no image is available. reason_ then says why, and SetUp skips each
    // test with it.
    image_ = new std::string(test::FeatureImage(*reason_));
    if (image_->empty()) return;
    dir_ = new test::TempDir();
    // The dump is written without an extension. DumpMftToFile appends ".mft", so ".mft" is added
    // to dump_ afterwards for the tests that read it.
    dump_ = new std::string(*dir_ / "volume");  // no extension: ".mft" is appended
    std::string error;
    if (!DumpMftToFile(*image_, *dump_, error,
                       [](int percent, int64_t, int64_t) { progress_.push_back(percent); })) {
      // A failed dump is kept, not asserted, because suite setup cannot fail a test; SetUp reports
      // it in every test.
      dump_error_ = new std::string(error);
    }
    *dump_ += ".mft";
    volume_ = TNTFS_FILES::CreateVolume(*image_).release();
    volume_->ProcessMFTRecords();
    volume_->CalculateDirSizes(true, false, false, false, false);
  }
  static void TearDownTestSuite() {
    delete volume_;
    delete dir_;
  }
  void SetUp() override {
    QUARVEL_REQUIRE(!image_->empty(), *reason_);
    // gtest streams the message only on failure, so *dump_error_ is read only when it is set.
    ASSERT_EQ(dump_error_, nullptr) << *dump_error_;
  }

  // reason_ is allocated at static initialisation so FeatureImage can write into it before the
  // first test runs.
  static inline std::string* reason_ = new std::string();
  static inline std::string* image_ = nullptr;
  static inline test::TempDir* dir_ = nullptr;
  static inline std::string* dump_ = nullptr;
  static inline std::string* dump_error_ = nullptr;
  static inline TNTFS_FILES* volume_ = nullptr;
  static inline std::vector<int> progress_;
};

TEST_F(MftDumpTest, DumpHoldsTheMftAndTheVolumeDataTrailer) {
  std::string bytes = ReadAll(*dump_);
  const uint64_t mft_bytes = volume_->FMFT.FileSize;
  // The trailer is 105 bytes: the 8-byte "VOLDATA2" tag, 96 bytes of volume data, and 1
  // drive-letter byte.
  ASSERT_EQ(bytes.size(), mft_bytes + 105);
  EXPECT_EQ(bytes.substr(mft_bytes, 8), "VOLDATA2");
  EXPECT_EQ(std::memcmp(bytes.data() + mft_bytes + 8, &volume_->FVolData, 96), 0);
  EXPECT_EQ(bytes.back(), 'C');  // a Linux source has no drive letter
  // Records as stored: the first one still carries its update sequence.
  EXPECT_EQ(bytes.substr(0, 4), "FILE");
  // Bytes 6 and 7 of an NTFS FILE header hold the update sequence count. A non-zero count shows
  // the record was dumped without applying its fixups.
  EXPECT_NE(bytes[6], 0);
  // Progress must start at 0, end at 100 and stay in that range throughout.
  ASSERT_FALSE(progress_.empty());
  EXPECT_EQ(progress_.back(), 100);
  EXPECT_EQ(progress_.front(), 0);
  for (int percent : progress_) EXPECT_TRUE(percent >= 0 && percent <= 100) << percent;
}

TEST_F(MftDumpTest, ScanningTheDumpGivesTheSameRecordsAndTotals) {
  std::unique_ptr<TNTFS_FILES> dump = ScanDump(*dump_);
  // The error text is streamed only on failure.
  ASSERT_FALSE(dump->WasError) << dump->ErrorMEssage;
  ASSERT_NE(dump->MFTRoot, nullptr);
  // With 'C' in the trailer, the root is named "C:" and its path gets a backslash.
  EXPECT_EQ(dump->MFTRoot->Name(), u"C:");
  EXPECT_EQ(GetRecordPath(dump->MFTRoot), u"C:\\");
  EXPECT_EQ(dump->FVolData.BytesPerFileRecordSegment, 1024u);
  EXPECT_EQ(dump->NumMFTRecords, volume_->NumMFTRecords);

  auto ours = test::ScannedEntries(*dump);
  auto expected = test::ScannedEntries(*volume_);
  // With equal sizes, finding every expected path shows the dump has no extra entries either.
  ASSERT_EQ(ours.size(), expected.size());
  for (const auto& [path, entry] : expected) {
    auto it = ours.find(path);
    ASSERT_NE(it, ours.end()) << path;
    EXPECT_EQ(it->second.recno, entry.recno) << path;
    EXPECT_EQ(it->second.size, entry.size) << path;
    EXPECT_EQ(it->second.alloc, entry.alloc) << path;
    EXPECT_EQ(it->second.folder, entry.folder) << path;
  }
  const TMFT_RECORD& a = *dump->MFTRoot;
  const TMFT_RECORD& b = *volume_->MFTRoot;
  EXPECT_EQ(a.SubFoldersTotSize(), b.SubFoldersTotSize());
  EXPECT_EQ(a.SubFoldersTotSizeAlloc(), b.SubFoldersTotSizeAlloc());
  EXPECT_EQ(a.SubFoldersNumFiles(), b.SubFoldersNumFiles());
  EXPECT_EQ(a.SubFoldersNumDirs(), b.SubFoldersNumDirs());
}

TEST_F(MftDumpTest, OlderTrailersAndBareRecordsAreRead) {
  std::string bytes = ReadAll(*dump_);
  // The MFT length is the file size minus the 105-byte trailer.
  const size_t mft_bytes = bytes.size() - 105;
  std::string records = bytes.substr(0, mft_bytes);
  // The 96 bytes of volume data follow the 8-byte tag.
  std::string volume_data = bytes.substr(mft_bytes + 8, 96);
  struct Case {
    const char* name;
    std::string content;
    bool trailer;
  };
  // The cases are an older 7-byte "VOLDATA" tag, records with no trailer at all, and a lowercase
  // drive letter, which is read as 'D'.
  const Case cases[] = {
      {"voldata", records + "VOLDATA" + volume_data, true},
      {"bare", records, false},
      {"letter d", records + "VOLDATA2" + volume_data + "d", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = *dir_ / "variant.mft";
    WriteAll(path, c.content);
    std::unique_ptr<TNTFS_FILES> dump = ScanDump(path);
    ASSERT_FALSE(dump->WasError) << dump->ErrorMEssage;
    EXPECT_EQ(dump->FVOLDATAFLAG, c.trailer);
    EXPECT_EQ(dump->FMFTFileSize, mft_bytes);
    // The record count comes from the MFT length at 1024 bytes per record, so even the bare dump
    // gets it from its size.
    EXPECT_EQ(dump->NumMFTRecords, static_cast<int64_t>(mft_bytes / 1024));
    // The bare dump carries no volume data, yet it still reports 4096 bytes per cluster, like the
    // dumps with a trailer.
    EXPECT_EQ(dump->FVolData.BytesPerCluster, 4096u);
    char letter = std::string(c.name) == "letter d" ? 'D' : 'C';
    EXPECT_EQ(dump->FDriveLetter, letter);
    EXPECT_EQ(test::ScannedEntries(*dump).size(), test::ScannedEntries(*volume_).size());
  }
}

// A dump that holds fewer records than it announces keeps every record before the damage
// and counts the rest as not read; it is no error.
TEST_F(MftDumpTest, DamagedDumpsKeepTheRecordsBeforeAndCountTheRest) {
  std::string bytes = ReadAll(*dump_);
  const size_t mft_bytes = bytes.size() - 105;
  const size_t records_in_dump = mft_bytes / 1024;
  std::string trailer = bytes.substr(mft_bytes);
  std::string records = bytes.substr(0, mft_bytes);
  TNTFS_VOLUME_DATA_BUFFER announcing{};
  std::memcpy(&announcing, trailer.data() + 8, 96);
  // Ten times the valid data length makes the trailer announce ten times the records the file
  // holds.
  announcing.MftValidDataLength *= 10;
  std::string big_trailer =
      "VOLDATA2" + std::string(reinterpret_cast<const char*>(&announcing), 96) + "C";
  struct Case {
    const char* name;
    std::string content;
    uint64_t cut_after_open;  // bytes the file keeps once it is open (0: not cut)
    size_t records_kept;      // whole records before the damage
    size_t unread;
  };
  // The cases are an early cut with the trailer re-appended, a trailer that announces too much,
  // and a file cut after opening. Truncated: 600 whole records survive, and the 300 trailing bytes
  // of record 600 count as unread with the rest.
  const Case cases[] = {
      // Cut in the middle of the second chunk; the trailer still announces everything.
      {"truncated", records.substr(0, 600 * 1024 + 300) + trailer, 0, 600, records_in_dump - 600},
      // Whole records, but ten times as many announced: read to the last one, then stop.
      {"too many announced", records + big_trailer, 0, records_in_dump, 9 * records_in_dump},
      // The file shrinks while it is read.
      {"shrinking", bytes, 700 * 1024, 700, records_in_dump - 700},
  };
  const auto full = test::ScannedEntries(*volume_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = *dir_ / "damaged.mft";
    WriteAll(path, c.content);
    // The dump is opened, and its trailer read, before any cut. The "shrinking" file therefore
    // still announces its full length once it is truncated below.
    std::unique_ptr<TNTFS_FILES> dump = TNTFS_FILES::CreateFromDump(path);
    if (c.cut_after_open != 0) {
      // The cut comes between opening and processing, so the file shrinks under the reader. 700
      // whole records remain, and the lost trailer no longer changes the announced count.
      ASSERT_EQ(::truncate(path.c_str(), c.cut_after_open), 0);
    }
    dump->ProcessMFTRecords();
    EXPECT_FALSE(dump->WasError) << dump->ErrorMEssage;
    EXPECT_LE(dump->NumMFTRecords, static_cast<int64_t>(records_in_dump));
    EXPECT_EQ(dump->Gaps.Count(TGapKind::kUnreadRecord), static_cast<int64_t>(c.unread));
    EXPECT_EQ(dump->Gaps.Summary(), std::to_string(c.unread) + " unread MFT records");
    ASSERT_EQ(dump->Gaps.Examples().size(), 1u);
    // All unread records are reported as one range example. For "too many announced" with n
    // records in the dump, that range is n to 10n - 1.
    EXPECT_EQ(dump->Gaps.Examples()[0], "MFT records " + std::to_string(c.records_kept) + " to " +
                                            std::to_string(c.records_kept + c.unread - 1) +
                                            ": beyond the end of the dump file");
    ASSERT_NE(dump->MFTRoot, nullptr);
    auto kept = test::ScannedEntries(*dump);
    size_t expected = 0;
    // The bool adds 1 for each entry of the full scan that lies in a kept record.
    for (const auto& [path, entry] : full) expected += entry.recno < c.records_kept;
    size_t found = 0;
    for (const auto& [path, entry] : kept) {
      EXPECT_LT(entry.recno, c.records_kept) << path;
      // Only a bound is checked: a kept entry need not appear under the same path as in the full
      // scan.
      found += full.contains(path);
    }
    EXPECT_GT(found, 0u);
    EXPECT_LE(found, expected);
    // When no whole record was lost, the entry counts must match exactly.
    if (c.records_kept == records_in_dump) {
      EXPECT_EQ(kept.size(), full.size());
    }
  }
}

TEST(MftDumpFiles, MissingFilesAndUnusableSourcesAreReported) {
  test::TempDir dir;
  try {
    // A missing file throws; returning at all is a failure.
    TNTFS_FILES::CreateFromDump(dir / "missing.mft");
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot open file \"" + dir / "missing.mft" + "\". No such file or directory");
  }
  // A source that is not NTFS leaves no dump file behind.
  std::string not_ntfs = dir / "zeros.img";
  WriteAll(not_ntfs, std::string(1 << 16, '\0'));
  std::string error;
  // 64 KiB of zeros is no NTFS volume. The call fails with a message and must leave no "out.mft"
  // behind.
  EXPECT_FALSE(DumpMftToFile(not_ntfs, dir / "out", error));
  EXPECT_EQ(error, "Could not get volume data for " + not_ntfs + ", Error: not an NTFS volume");
  EXPECT_FALSE(fs::exists(dir / "out.mft"));

  // A dump with an impossible record size fails its processing instead of decoding.
  TNTFS_VOLUME_DATA_BUFFER volume{};
  // A record size of 1000 is refused as invalid. The drive letter 'E' is still taken from the
  // trailer even though processing fails.
  volume.BytesPerFileRecordSegment = 1000;
  volume.MftValidDataLength = 4096;
  std::string path = dir / "odd.mft";
  WriteAll(path, std::string(4096, 'x') + "VOLDATA2" +
                     std::string(reinterpret_cast<const char*>(&volume), 96) + "E");
  std::unique_ptr<TNTFS_FILES> dump = ScanDump(path);
  EXPECT_TRUE(dump->WasError);
  EXPECT_EQ(dump->ErrorMEssage, "Invalid MFT record size 1000");
  EXPECT_EQ(dump->FDriveLetter, 'E');
}

// A dump without trailer made of the MFT records of a Windows-formatted volume, damaged in
// one place per case. A dump carries no MFT bitmap: a zeroed record shows only where other
// records name it as their folder.
TEST(MftDumpFiles, DamagedRecordsAreCountedAndAMissingRootStandsIn) {
  std::string reason;
  // The first 256 raw records of the fixture are copied with no trailer, so each case can damage
  // its own copy.
  const std::string image = test::FixtureImage("ntfs-si-vs-fn", reason);
  ASSERT_FALSE(image.empty()) << reason;
  std::string records;
  {
    std::unique_ptr<TNTFS_FILES> volume = TNTFS_FILES::CreateVolume(image);
    ASSERT_EQ(volume->FVolData.BytesPerFileRecordSegment, 1024u);
    std::vector<uint8_t> record(1024);
    for (uint64_t r = 0; r < 256; ++r) {
      ASSERT_TRUE(ReadRawMftRecord(*volume, r, record.data(), nullptr)) << r;
      records.append(reinterpret_cast<const char*>(record.data()), record.size());
    }
  }
  auto zeroed = [](uint64_t recno) {
    // zeroed(recno) returns a damage step that clears all 1024 bytes of that record.
    return [recno](std::string& b) { std::fill_n(b.begin() + recno * 1024, 1024, '\0'); };
  };
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    std::string summary;
    std::string first_example;
    std::vector<std::string> lost;  // entries the intact dump has and this one has not
    // Records lost somewhere below the root make its totals lower bounds; a folder known only
    // as the parent of others counts as a folder not read.
    bool root_incomplete = false;
    int64_t unread_folders = 0;
  };
  const Case cases[] = {
      {"intact", [](std::string&) {}, "", "", {}},
      {"zeroed folder",
       zeroed(38),
       "1 corrupt MFT record",
       "MFT record 38: missing, but named as the folder of other records",
       {"test", "test/test.txt"},
       true,
       1},
      {"garbled file record",
       [](std::string& b) {
         // Offset 0x14 of a FILE header holds the offset of the first attribute; its low byte is
         // read here.
         const size_t first = static_cast<uint8_t>(b[39 * 1024 + 0x14]);
         b[39 * 1024 + first + 4] = 0;  // the first attribute's length becomes 0
       },
       "1 corrupt MFT record",
       "MFT record 39: garbled header or attributes",
       {"test/test.txt"},
       true},
      {"zeroed root",
       zeroed(5),
       "1 missing root record",
       "MFT record 5 (the root folder) is missing or damaged; a stand-in root holds the entries "
       "below it",
       {}},
  };
  test::TempDir dir;
  // intact is filled from the first case, so "intact" must stay first in cases.
  std::map<std::string, test::ScannedEntry> intact;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = records;
    c.damage(bytes);
    WriteAll(dir / "damaged.mft", bytes);
    std::unique_ptr<TNTFS_FILES> dump = ScanDump(dir / "damaged.mft");
    ASSERT_FALSE(dump->WasError) << dump->ErrorMEssage;
    EXPECT_EQ(dump->Gaps.Summary(), c.summary);
    if (!c.first_example.empty()) {
      ASSERT_FALSE(dump->Gaps.Examples().empty());
      EXPECT_EQ(dump->Gaps.Examples()[0], c.first_example);
    }
    ASSERT_NE(dump->MFTRoot, nullptr);
    EXPECT_EQ(dump->MFTRoot->Name(), u"C:");
    // With record 5 zeroed, the root built in its place still has the root record number and is a
    // folder.
    EXPECT_EQ(dump->MFTRoot->RecNo, kRootRecNo);
    EXPECT_TRUE(dump->MFTRoot->IsDirectory());
    auto entries = test::ScannedEntries(*dump);
    if (intact.empty()) intact = entries;
    std::vector<std::string> lost;
    for (const auto& [path, entry] : intact) {
      if (!entries.contains(path)) lost.push_back(path);
    }
    EXPECT_EQ(lost, c.lost);
    // Damage may only remove entries, never add new ones.
    EXPECT_EQ(entries.size() + lost.size(), intact.size());
    EXPECT_EQ(dump->MFTRoot->FileRecFlags & kRecordScanMarks,
              c.root_incomplete ? kRecordIncomplete : 0);
    EXPECT_EQ(dump->Marks.Reason(dump->MFTRoot),
              c.root_incomplete ? "MFT records could not be read" : "");
    EXPECT_EQ(dump->Marks.UnreadFolders(), c.unread_folders);
  }
}

TEST(MftDumpFiles, NamesWithoutExtensionGetMft) {
  // A dot in a folder name is not an extension. An existing extension of any kind or case is kept,
  // and only a name with none gets ".mft".
  EXPECT_EQ(DumpFileNameWithExtension("/tmp/x/dump"), "/tmp/x/dump.mft");
  EXPECT_EQ(DumpFileNameWithExtension("/tmp/x.d/dump"), "/tmp/x.d/dump.mft");
  EXPECT_EQ(DumpFileNameWithExtension("/tmp/x/dump.MFT"), "/tmp/x/dump.MFT");
  EXPECT_EQ(DumpFileNameWithExtension("c.bin"), "c.bin");
}

}  // namespace
}  // namespace quarvel
