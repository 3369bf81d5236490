// The reader/decoder run over a volume: progress, cancel and damaged images.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/model/ntfs_files.h"
#include "support/ntfs_images.h"
#include "support/prerequisites.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

struct ProgressEvent {
  int percent;
  int64_t files;
  int64_t dirs;
};

class NtfsProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    image_ = test::FeatureImage(reason);
    QUARVEL_REQUIRE(!image_.empty(), reason);
  }
  std::string image_;
};

TEST_F(NtfsProcessTest, ProgressStartsAtZeroAndReachesHundredOnlyAtTheEnd) {
  std::unique_ptr<TNTFS_FILES> files = TNTFS_FILES::CreateVolume(image_);
  files->index = 7;
  std::vector<ProgressEvent> events;
  files->OnProgress = [&](int index, int percent, int64_t numfiles, int64_t numdirs) {
    EXPECT_EQ(index, 7);
    events.push_back({percent, numfiles, numdirs});
  };
  files->ProcessMFTRecords();
  ASSERT_FALSE(files->WasError) << files->ErrorMEssage;
  // The MFT of this image spans two chunks of up to 512 records.
  ASSERT_GT(files->NumMFTRecords, 512);
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().percent, 0);
  EXPECT_EQ(events.front().files + events.front().dirs, 0);
  EXPECT_EQ(events.back().percent, 100);
  // The event after the main pass reaches 100 only when no extension record was deferred.
  for (size_t i = 0; i + 1 < events.size(); ++i) {
    if (i + 2 < events.size()) {
      EXPECT_LT(events[i].percent, 100) << i;
    }
    EXPECT_LE(events[i].percent, events[i + 1].percent) << i;
  }
  // The last event counts what the deferred pass left, before orphans are removed.
  EXPECT_GE(events.back().dirs, 40 + 8);
  EXPECT_GE(events.back().files, 700);
  EXPECT_EQ(files->FVolumeHandle, -1);  // the source is closed after processing
}

TEST_F(NtfsProcessTest, CancelEndsAfterTheChunkInProgressAndLeavesATree) {
  std::unique_ptr<TNTFS_FILES> files = TNTFS_FILES::CreateVolume(image_);
  TNTFS_FILES* raw = files.get();
  int last_percent = -1;
  files->OnProgress = [raw, &last_percent](int, int percent, int64_t, int64_t) {
    last_percent = percent;
    if (percent == 0) raw->CancelProcess();
  };
  files->ProcessMFTRecords();
  EXPECT_FALSE(files->WasError) << files->ErrorMEssage;
  ASSERT_NE(files->MFTRoot, nullptr);
  // Never 100 %: the records after the cancel were not read, which the root's totals say.
  EXPECT_LT(last_percent, 100);
  EXPECT_EQ(files->MFTRoot->FileRecFlags & kRecordScanMarks, kRecordIncomplete);
  EXPECT_EQ(files->Marks.Reason(files->MFTRoot), "the scan was cancelled");
  auto entries = test::ScannedEntries(*files);
  EXPECT_GT(entries.size(), 10u);
  for (const auto& [path, entry] : entries) EXPECT_LT(entry.recno, 512u) << path;
  // Everything left hangs below the root.
  for (const TMFT_RECORD* r : files->FFileList) {
    if (r == nullptr || r == files->MFTRoot) continue;
    const TMFT_RECORD* p = r;
    int depth = 0;
    while (p->ParentMFTRec != nullptr && depth < 300) p = p->ParentMFTRec, ++depth;
    EXPECT_EQ(p, files->MFTRoot) << r->RecNo;
  }
}

TEST_F(NtfsProcessTest, AnImageCutInsideTheMftDecodesNothingPastTheCut) {
  std::unique_ptr<TNTFS_FILES> full = TNTFS_FILES::CreateVolume(image_);
  int64_t left = 0;
  const int64_t cut = full->GetMFTRecordPos(full->FMFT, 600, left) + 512;  // inside record 600
  ASSERT_GT(left, 0);
  full->ProcessMFTRecords();
  auto full_entries = test::ScannedEntries(*full);

  test::TempDir dir;
  std::string cut_image = dir / "cut.raw";
  fs::copy_file(image_, cut_image);
  ASSERT_EQ(::truncate(cut_image.c_str(), cut), 0);
  std::unique_ptr<TNTFS_FILES> files = TNTFS_FILES::CreateVolume(cut_image);
  files->ProcessMFTRecords();
  EXPECT_FALSE(files->WasError) << files->ErrorMEssage;
  // Every announced record that does not lie whole before the cut is counted as not read
  // (the count of records read stops at what the cut image can hold).
  const int64_t announced =
      files->FVolData.MftValidDataLength / files->FVolData.BytesPerFileRecordSegment;
  EXPECT_LT(files->NumMFTRecords, announced);
  int64_t beyond = 0;
  for (int64_t r = 0; r < announced; ++r) {
    int64_t records_left = 0;
    const int64_t at = files->GetMFTRecordPos(files->FMFT, static_cast<uint64_t>(r), records_left);
    beyond += at + files->FVolData.BytesPerFileRecordSegment > cut;
  }
  EXPECT_GT(beyond, 0);
  EXPECT_EQ(files->Gaps.Count(TGapKind::kUnreadRecord), beyond);
  EXPECT_EQ(files->Gaps.Summary(), std::to_string(beyond) + " unread MFT records");
  auto entries = test::ScannedEntries(*files);
  EXPECT_GT(entries.size(), 10u);
  EXPECT_LT(entries.size(), full_entries.size());
  for (const auto& [path, entry] : entries) {
    int64_t records_left = 0;
    EXPECT_LT(files->GetMFTRecordPos(files->FMFT, entry.recno, records_left), cut) << path;
    auto it = full_entries.find(path);
    ASSERT_NE(it, full_entries.end()) << path;
    EXPECT_EQ(it->second.recno, entry.recno) << path;
    EXPECT_EQ(it->second.size, entry.size) << path;
  }
}

TEST_F(NtfsProcessTest, AGarbledRunListCannotAnnounceMoreRecordsThanTheImageHolds) {
  std::unique_ptr<TNTFS_FILES> files = TNTFS_FILES::CreateVolume(image_);
  ASSERT_NE(files->FMFT.Extra, nullptr);
  ASSERT_FALSE(files->FMFT.Extra->DataRuns.empty());
  // Record 0 as a damaged volume may carry it: a run of 2^40 clusters and a matching length.
  files->FMFT.Extra->DataRuns.back().RunLength = int64_t{1} << 40;
  files->FVolData.MftValidDataLength = INT64_MAX;
  files->ProcessMFTRecords();
  const uint64_t image_records = fs::file_size(image_) / files->FVolData.BytesPerFileRecordSegment;
  EXPECT_LE(static_cast<uint64_t>(files->NumMFTRecords), image_records);
  EXPECT_FALSE(files->WasError) << files->ErrorMEssage;
}

TEST_F(NtfsProcessTest, ReadMftRecordFixesUpAndRefusesWhatIsNotThere) {
  std::unique_ptr<TNTFS_FILES> files = TNTFS_FILES::CreateVolume(image_);
  const uint32_t size = files->FVolData.BytesPerFileRecordSegment;
  std::vector<uint8_t> buffer(size + 12, 0xEE);
  ASSERT_TRUE(files->ReadMFTRecord(5, buffer.data(), buffer.size()));
  EXPECT_EQ(buffer[0], 5);
  EXPECT_EQ(buffer[8] | (buffer[9] << 8), static_cast<int>(size));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&buffer[12]), 4), "FILE");
  // The sector ends hold the data again, not the update sequence number.
  const uint16_t usa = buffer[12 + 4] | (buffer[12 + 5] << 8);
  EXPECT_EQ(buffer[12 + 510], buffer[12 + usa + 2]);
  EXPECT_EQ(buffer[12 + 511], buffer[12 + usa + 3]);

  const uint64_t beyond = static_cast<uint64_t>(files->NumMFTRecords) + 100000;
  const uint64_t not_there[] = {beyond, 17};  // past the MFT; a reserved record not in use
  for (uint64_t recno : not_there) {
    std::fill(buffer.begin(), buffer.end(), 0xEE);
    EXPECT_FALSE(files->ReadMFTRecord(recno, buffer.data(), buffer.size())) << recno;
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0; }));
  }
}

}  // namespace
}  // namespace quarvel
