/*
 * Tests ScanHistory, which keeps each recorded scan as a pair of files named by its id, a .qvsnap
 * snapshot and a .qvhist entry, in a folder it makes private. Record writes a scan and then trims
 * older ones by a per-source count and a total byte cap; List returns readable entries newest
 * first; Prune clears half-written leftovers; Delete removes one scan by id. The fixture records
 * the same small tree each time, so every stored scan takes the same bytes and limits can be
 * written as multiples of one scan. The entry format is also round-tripped through its encoder and
 * decoder.
 */
#include "core/snapshot/scan_history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/model/ntfs_files.h"
#include "support/ntfs_images.h"
#include "support/record_tree.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

// A source: a root, a folder in it and one file per size in that folder.
std::unique_ptr<testing::RecordTree> Source(const std::vector<uint64_t>& sizes) {
  auto tree = std::make_unique<testing::RecordTree>(u"root");
  PMFT_RECORD sub = tree->Folder(tree->root, u"sub");
  for (size_t i = 0; i < sizes.size(); ++i) {
    // Files are named fa, fb and so on, and the allocated size is the size rounded up to 4096:
    // 1000 takes 4096 and 5000 takes 8192, giving the 12288 expected below.
    tree->File(sub, u"f" + std::u16string(1, static_cast<char16_t>(u'a' + i)), sizes[i],
               (sizes[i] + 4095) / 4096 * 4096);
  }
  tree->Finish();
  return tree;
}

class ScanHistoryTest : public ::testing::Test {
 protected:
  std::string Folder() const { return dir_.path() + "/data/quarvel/history"; }

  // Records a scan of `path` at time `when`; the id written (empty when nothing was).
  std::string Record(const std::string& path, int64_t when, const ScanHistoryLimits& limits,
                     HistoryRecordOutcome* outcome_out = nullptr) {
    // Using the same two sizes every time keeps each stored scan the size that OneScanBytes
    // measures.
    const auto tree = Source({1000, 5000});
    TDiskSizeInfo disk;
    disk.itempath = path;
    HistoryRecordOutcome outcome;
    std::string error;
    EXPECT_TRUE(history_.Record({&tree->files, disk}, path, when, limits, outcome, error)) << error;
    if (outcome_out != nullptr) *outcome_out = outcome;
    return outcome.id;
  }

  // (source, time) of every listed entry, newest first.
  std::vector<std::pair<std::string, int64_t>> Listed() const {
    std::vector<ScanHistoryEntry> entries;
    std::string error;
    EXPECT_TRUE(history_.List(entries, error)) << error;
    std::vector<std::pair<std::string, int64_t>> out;
    for (const ScanHistoryEntry& e : entries) out.emplace_back(e.info.source, e.info.scanned_at_ms);
    return out;
  }

  // What one stored scan of Record's source takes.
  uint64_t OneScanBytes() {
    // A separate history in its own folder, so measuring adds no entry to history_.
    ScanHistory probe(dir_.path() + "/probe");
    const auto tree = Source({1000, 5000});
    TDiskSizeInfo disk;
    disk.itempath = "/a";
    HistoryRecordOutcome outcome;
    std::string error;
    EXPECT_TRUE(probe.Record({&tree->files, disk}, "/a", 1, {}, outcome, error));
    std::vector<ScanHistoryEntry> entries;
    EXPECT_TRUE(probe.List(entries, error));
    return entries.empty() ? 0 : entries.front().stored_bytes;
  }

  test::TempDir dir_;
  // Declared after dir_, so it is built after the temporary folder that Folder() names.
  ScanHistory history_{Folder()};
};

TEST_F(ScanHistoryTest, EntryKeepsSourceDateTotalsAndTheFolderIsPrivate) {
  auto tree = Source({1000, 5000});
  tree->files.Gaps.Add(TGapKind::kUnreadableFolder, "/home/u/data/locked: Permission denied");
  TDiskSizeInfo disk;
  disk.itempath = "/home/u/data";
  HistoryRecordOutcome outcome;
  std::string error;
  // "Data" becomes the display name, while the listed source comes from disk.itempath.
  ASSERT_TRUE(history_.Record({&tree->files, disk}, "Data", 1712345678901, {}, outcome, error))
      << error;
  std::vector<ScanHistoryEntry> entries;
  ASSERT_TRUE(history_.List(entries, error));
  ASSERT_EQ(entries.size(), 1u);
  const HistoryEntryInfo& info = entries[0].info;
  EXPECT_EQ(info.source, "/home/u/data");
  EXPECT_EQ(info.display, "Data");
  EXPECT_EQ(info.scanned_at_ms, 1712345678901);
  EXPECT_EQ(info.size, 6000u);
  EXPECT_EQ(info.allocated, 12288u);
  EXPECT_EQ(info.files, 2u);
  EXPECT_EQ(info.folders, 1u);
  EXPECT_TRUE(info.has_gaps);
  EXPECT_EQ(entries[0].id, outcome.id);
  EXPECT_TRUE(IsSnapshotFile(entries[0].snapshot_path));
  struct stat st {};
  ASSERT_EQ(::stat(Folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((dir_.path() + "/data/quarvel").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// The totals are those of the snapshot opened again, which keeps no filter.
TEST_F(ScanHistoryTest, FilteredRecordsCountInTheEntry) {
  auto tree = Source({1000, 5000});
  tree->files.FFileList.back()->Filtered = true;
  // After the filter and the recalculation the live root reports only 1000, so the 6000 expected
  // below can only come from reading the stored snapshot back.
  tree->files.CalculateDirSizes(true, false, false, false, false);
  ASSERT_EQ(tree->files.MFTRoot->SubFoldersTotSize(), 1000u);
  TDiskSizeInfo disk;
  disk.itempath = "/f";
  HistoryRecordOutcome outcome;
  std::string error;
  ASSERT_TRUE(history_.Record({&tree->files, disk}, "/f", 5, {}, outcome, error)) << error;
  std::vector<ScanHistoryEntry> entries;
  ASSERT_TRUE(history_.List(entries, error));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].info.size, 6000u);
  EXPECT_EQ(entries[0].info.files, 2u);
}

// Scans recorded in order (source, time) under limits given in scans: what stays listed.
struct LimitCase {
  const char* name;
  uint32_t per_source;
  // Fractional so that a cap can fall between whole scans: 3.5 keeps three.
  double cap_in_scans;  // the size limit as a multiple of one stored scan
  std::vector<std::pair<std::string, int64_t>> recorded;
  std::vector<std::pair<std::string, int64_t>> listed;  // newest first
};

TEST_F(ScanHistoryTest, LimitsKeepTheNewestScans) {
  // In the cap case, five scans of one size exceed 3.5, so the two oldest, (/a,1) and (/b,2), go.
  // In the case after it, a cap of 1.5 holds one scan, and the just-written (/b,2) survives
  // although it is dated earlier, while (/a,9) is removed.
  const LimitCase cases[] = {
      {"per source", 2, 100, {{"/a", 1}, {"/a", 2}, {"/a", 3}, {"/a", 4}}, {{"/a", 4}, {"/a", 3}}},
      {"two sources counted apart",
       2,
       100,
       {{"/a", 1}, {"/b", 2}, {"/a", 3}, {"/b", 4}, {"/a", 5}},
       {{"/a", 5}, {"/b", 4}, {"/a", 3}, {"/b", 2}}},
      {"total cap removes the oldest of any source",
       10,
       3.5,
       {{"/a", 1}, {"/b", 2}, {"/a", 3}, {"/b", 4}, {"/b", 5}},
       {{"/b", 5}, {"/b", 4}, {"/a", 3}}},
      {"the scan just written stays though it is older",
       10,
       1.5,
       {{"/a", 9}, {"/b", 2}},
       {{"/b", 2}}},
      {"one scan per source", 1, 100, {{"/a", 1}, {"/b", 2}, {"/a", 3}}, {{"/a", 3}, {"/b", 2}}},
  };
  const uint64_t one = OneScanBytes();
  ASSERT_GT(one, 0u);
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Folder());
    const ScanHistoryLimits limits{c.per_source, static_cast<uint64_t>(c.cap_in_scans * one)};
    for (const auto& [source, when] : c.recorded) Record(source, when, limits);
    EXPECT_EQ(Listed(), c.listed);
  }
}

TEST_F(ScanHistoryTest, ASnapshotAboveTheCapIsNotKeptAndRemovesNothing) {
  const uint64_t one = OneScanBytes();
  Record("/a", 1, {});
  HistoryRecordOutcome outcome;
  // Half a scan is smaller than any snapshot, so this one is refused as too large, and the /a
  // entry is not pruned to make room for it.
  Record("/b", 2, {10, one / 2}, &outcome);
  EXPECT_TRUE(outcome.too_large);
  EXPECT_FALSE(outcome.written);
  EXPECT_GT(outcome.snapshot_bytes, one / 2);
  EXPECT_EQ(Listed(), (std::vector<std::pair<std::string, int64_t>>{{"/a", 1}}));
  // Nothing of it is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()), 2);
}

TEST_F(ScanHistoryTest, NoScanIsRecordedWhileTheCountIsZero) {
  HistoryRecordOutcome outcome;
  // A count of zero stops recording even under a cap of one GiB, and the folder is not even
  // created.
  Record("/a", 1, {0, uint64_t{1} << 30}, &outcome);
  EXPECT_FALSE(outcome.written);
  EXPECT_FALSE(fs::exists(Folder()));
}

// Any bytes name a source: the files get plain names, the entry keeps the bytes exactly.
TEST_F(ScanHistoryTest, OddSourceBytesStayExactAndNeverBecomeFileNames) {
  // The explicit lengths keep the embedded NUL and the bytes after it in the string.
  const std::string odd[] = {std::string("/x/../..\n/caf\xE9\xFF", 13), "a/b\\c:d*e",
                             std::string("/nul\0byte", 9), "../../etc/passwd"};
  int64_t when = 1;
  for (const std::string& source : odd) Record(source, when++, {});
  std::vector<ScanHistoryEntry> entries;
  std::string error;
  ASSERT_TRUE(history_.List(entries, error));
  ASSERT_EQ(entries.size(), std::size(odd));
  for (size_t i = 0; i < std::size(odd); ++i) {
    // Entries are listed newest first, so odd[0], recorded at time 1, is the last entry.
    EXPECT_EQ(entries[std::size(odd) - 1 - i].info.source, odd[i]);
  }
  for (const auto& item : fs::directory_iterator(Folder())) {
    const std::string name = item.path().filename().string();
    // The allowed characters are lowercase hex digits, '-', '.' and the letters of the two
    // extensions, so no byte of a source can reach a file name.
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef-.qvsnaphit"), std::string::npos) << name;
  }
}

TEST_F(ScanHistoryTest, DamagedOrHalfEntriesAreLeftOutAndClearedLater) {
  const std::string damaged = Record("/damaged", 1, {});
  const std::string cut = Record("/cut", 2, {});
  const std::string no_snapshot = Record("/no-snapshot", 3, {});
  const std::string good = Record("/good", 4, {});
  // Three ways an entry can be broken: its entry overwritten with other bytes, its entry cut to 12
  // bytes, or its snapshot removed; only /good stays listed.
  std::ofstream(Folder() + "/" + damaged + ".qvhist", std::ios::binary) << "QVHIST\r\n\x07garbage";
  fs::resize_file(Folder() + "/" + cut + ".qvhist", 12);
  fs::remove(Folder() + "/" + no_snapshot + ".qvsnap");
  EXPECT_EQ(Listed(), (std::vector<std::pair<std::string, int64_t>>{{"/good", 4}}));

  // The next pruning removes the entry without a snapshot at once; the snapshots whose entry
  // is damaged wait until they are old (another window may be between its two renames).
  std::vector<std::string> removed;
  std::string error;
  ASSERT_TRUE(history_.Prune({}, "", removed, error)) << error;
  EXPECT_FALSE(fs::exists(Folder() + "/" + no_snapshot + ".qvhist"));
  EXPECT_TRUE(fs::exists(Folder() + "/" + damaged + ".qvsnap"));
  for (const std::string& id : {damaged, cut}) {
    for (const char* ext : {".qvsnap", ".qvhist"}) {
      const std::string path = Folder() + "/" + id + ext;
      // An access time of 0 and a modification time 1000 seconds after the epoch date these files
      // far in the past, so the next Prune treats them as old leftovers.
      const utimbuf old{0, 1000};
      ASSERT_EQ(::utime(path.c_str(), &old), 0);
    }
  }
  ASSERT_TRUE(history_.Prune({}, "", removed, error)) << error;
  std::vector<std::string> left;
  for (const auto& item : fs::directory_iterator(Folder())) {
    left.push_back(item.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{good + ".qvhist", good + ".qvsnap"}));
  EXPECT_TRUE(removed.empty());  // leftovers are no stored scans
}

TEST_F(ScanHistoryTest, DeleteRemovesOneScanAndRefusesWhatIsNoId) {
  const std::string first = Record("/a", 1, {});
  Record("/a", 2, {});
  std::string error;
  ASSERT_TRUE(history_.Delete(first, error)) << error;
  EXPECT_EQ(Listed(), (std::vector<std::pair<std::string, int64_t>>{{"/a", 2}}));
  // The id is gone, so a second Delete fails and says why.
  EXPECT_FALSE(history_.Delete(first, error));
  EXPECT_FALSE(error.empty());
  // A snapshot-looking file one level above the history folder; it must survive every bad id
  // below, so no id reaches outside the folder.
  std::ofstream(dir_.path() + "/data/quarvel/keep.qvsnap") << "x";
  // Each is refused: a parent reference, an empty id, a separator, and uppercase letters, which
  // fall outside the lowercase names Record produces.
  for (const char* bad : {"../keep", "", "a/b", "ABC"}) {
    error.clear();
    EXPECT_FALSE(history_.Delete(bad, error)) << bad;
    EXPECT_FALSE(error.empty());
  }
  EXPECT_TRUE(fs::exists(dir_.path() + "/data/quarvel/keep.qvsnap"));
}

TEST_F(ScanHistoryTest, MissingFolderIsAnEmptyHistoryAndAFileInItsPlaceFails) {
  // Before any Record the folder does not exist, and List treats that as an empty history rather
  // than an error.
  EXPECT_TRUE(Listed().empty());
  fs::create_directories(dir_.path() + "/data/quarvel");
  std::ofstream(Folder()) << "not a folder";
  std::vector<ScanHistoryEntry> entries;
  std::string error;
  EXPECT_FALSE(history_.List(entries, error));
  EXPECT_FALSE(error.empty());
  auto tree = Source({1});
  TDiskSizeInfo disk;
  disk.itempath = "/a";
  HistoryRecordOutcome outcome;
  EXPECT_FALSE(history_.Record({&tree->files, disk}, "/a", 1, {}, outcome, error));
  EXPECT_FALSE(outcome.written);
}

TEST(HistoryEntryTest, EncodedEntriesReadBackAndDamageIsRefused) {
  // The source holds a NUL and a byte above 0x7F and the time is negative, so the round trip must
  // keep raw bytes and signed values.
  HistoryEntryInfo info{std::string("/p\0\xFF", 4), "P", -5, 1, 2, 3, 4, true};
  const std::string bytes = EncodeHistoryEntry(info);
  HistoryEntryInfo read;
  std::string error;
  ASSERT_TRUE(DecodeHistoryEntry(bytes, read, error)) << error;
  EXPECT_EQ(read, info);
  // Every proper prefix, the empty one included, must be refused with a message, so no cut point
  // decodes by luck.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    error.clear();
    EXPECT_FALSE(DecodeHistoryEntry(bytes.substr(0, cut), read, error)) << cut;
    EXPECT_FALSE(error.empty());
  }
  // One extra trailing byte is refused too, so the decoder requires the input to end exactly where
  // the entry does.
  EXPECT_FALSE(DecodeHistoryEntry(bytes + "x", read, error));
  std::string other_version = bytes;
  other_version[8] = 2;
  EXPECT_FALSE(DecodeHistoryEntry(other_version, read, error));
  std::string huge_length = bytes.substr(0, 12) + "\xFF\xFF\xFF\xFF\x0F";
  EXPECT_FALSE(DecodeHistoryEntry(huge_length, read, error));
}

}  // namespace
}  // namespace quarvel
