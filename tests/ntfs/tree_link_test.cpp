/*
 * Tests how MFT records are registered into the file list, linked to their parents, cleared of
 * orphans and parent cycles, summed into folder totals, numbered in folded name order and ordered
 * by the comparers. TreeLinkTest feeds records in two ways: raw record bytes go through Scan,
 * which decodes them, then decodes the deferred ones, then removes orphans; pre-filled records go
 * straight to Register. DirSizesTest links records itself through ParentMFTRec and the file and
 * folder lists, then runs CalculateDirSizes, which fills the totals and the Children vectors. The
 * comparer test builds records on the stack and checks only the sign of each result.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/model/name_fold.h"
#include "core/model/record_compare.h"
#include "core/ntfs/ntfs_decode.h"
#include "core/views/folder_tree_model.h"
#include "ntfs/ntfs_record_builder.h"

namespace quarvel {
namespace {

using testing::kClusterSize;
using testing::kRecordSize;
using testing::RecordBuilder;

// A file is only the in-use flag; a folder adds the directory flag, and a record without the
// in-use flag is rejected.
constexpr uint16_t kFile = kRecordInUse;
constexpr uint16_t kFolder = kRecordInUse | kRecordIsDirectory;

// Each test gets a fresh TNTFS_FILES and link list, so records from one test never reach another.
class TreeLinkTest : public ::testing::Test {
 protected:
  // The fold table must exist before names are set or compared. The path given does not exist.
  // Record and cluster size are what the raw records decode against, and drive letter 'C' is why
  // the root is later named "C:".
  void SetUp() override {
    InitNameFoldTable("/nonexistent");
    files.FVolData.BytesPerFileRecordSegment = kRecordSize;
    files.FVolData.BytesPerCluster = kClusterSize;
    files.FDriveLetter = 'C';
  }

  // Decodes and registers raw records in the given order, then the deferred ones, then
  // removes the orphans: a scan without the volume.
  void Scan(std::vector<std::pair<uint64_t, std::vector<uint8_t>>> records) {
    // One work record serves every decode in both passes and is freed only after the second pass.
    TMFT_RECORD work{};
    for (auto& [recno, bytes] : records) {
      if (DecodeFileRecord(files, bytes.data(), work, recno, links, false, false)) {
        testing::RegisterDecoded(files, work, links);
      }
    }
    // FOOSFileList holds records that the first pass put aside, such as an extension record read
    // before its base. They are decoded again here with the last flag set.
    for (TDeferredRecord& deferred : files.FOOSFileList) {
      if (DecodeFileRecord(files, deferred.Bytes.data(), work, deferred.RecNo, links, false,
                           true)) {
        testing::RegisterDecoded(files, work, links);
      }
    }
    // Cleared so that a later Scan on the same fixture does not decode these records a second
    // time.
    files.FOOSFileList.clear();
    FreeRecordContents(work);
    RemoveOrphans(files);
    // The first list entry, or null for an empty list, becomes the root. The tests below expect
    // record 5 there.
    files.MFTRoot = files.FFileList.empty() ? nullptr : files.FFileList[0];
  }

  // A decoded-looking record for direct registration.
  PMFT_RECORD Decoded(uint64_t recno, uint64_t parent, std::u16string_view name, uint16_t flags,
                      uint64_t size = 0) {
    // Fills the fields a decode would set, without any raw bytes. An empty name leaves the record
    // unnamed, like the root placeholder.
    PMFT_RECORD r = files.NewRecord();
    r->RecNo = recno;
    r->ParentRec = parent;
    r->FileRecFlags = flags;
    r->FileSize = size;
    if (!name.empty()) files.SetRecordName(*r, name);
    return r;
  }
  // The release out-flag is ignored; only whether the record was accepted matters to the tests.
  bool Register(PMFT_RECORD r) {
    bool release = false;
    return RegisterRecord(files, r, false, release);
  }

  // Returns null when FileListIndexOf finds no entry for the record number, which is how removed
  // records are detected.
  PMFT_RECORD Entry(uint64_t recno) {
    int64_t i = files.FileListIndexOf(recno);
    return i < 0 ? nullptr : files.FFileList[static_cast<size_t>(i)];
  }

  // A raw, in-use directory record with one file name attribute pointing at the given parent.
  static std::vector<uint8_t> Folder(uint64_t parent, const std::u16string& name) {
    return RecordBuilder(kFolder).FileName(parent, name).Build();
  }

  TNTFS_FILES files;
  TLinkList links;
};

// The root's name comes from the drive letter when one is set, else from FRootName, else ".". Each
// case checks that the root registered after $MFT fills the same placeholder object.
TEST_F(TreeLinkTest, RootPlaceholderIsCompletedInPlaceAndNamedAfterTheVolume) {
  struct Case {
    char drive_letter;
    std::u16string root_name;
    std::u16string expected;
  };
  const Case cases[] = {{'C', u"", u"C:"}, {0, u"/mnt/win", u"/mnt/win"}, {0, u"", u"."}};
  for (const Case& c : cases) {
    // Each case starts from an empty list with its own volume naming.
    files.ClearRecords();
    files.FDriveLetter = c.drive_letter;
    files.FRootName = c.root_name;
    // $MFT (record 0, parent 5) comes first and creates a placeholder for the root.
    ASSERT_TRUE(Register(Decoded(0, 5, u"$MFT", kFile, 262144)));
    // The placeholder for the root sits before $MFT in the list, although $MFT was registered
    // first.
    ASSERT_EQ(files.FFileList.size(), 2u);
    const PMFT_RECORD placeholder = files.FFileList[0];
    EXPECT_EQ(placeholder->RecNo, 5u);
    EXPECT_FALSE(placeholder->HasName());
    // The real root record is copied into the placeholder: the pointer stays the same, it becomes
    // a directory, and its self-reference (parent 5) yields no parent.
    EXPECT_TRUE(Register(Decoded(5, 5, u".", kFolder)));
    EXPECT_EQ(files.FFileList.size(), 2u);
    EXPECT_EQ(files.FFileList[0], placeholder);
    EXPECT_EQ(std::u16string(placeholder->Name()), c.expected);
    EXPECT_TRUE(placeholder->IsDirectory());
    EXPECT_EQ(placeholder->ParentMFTRec, nullptr);
    // $MFT already points at the placeholder, so completing it in place keeps that link valid.
    EXPECT_EQ(files.FFileList[1]->ParentMFTRec, placeholder);
    // A folder that is already named is not registered twice.
    EXPECT_FALSE(Register(Decoded(5, 5, u".", kFolder)));
  }
}

// With the root read first there is no placeholder, and it is still named after the drive; paths
// are joined with a backslash.
TEST_F(TreeLinkTest, RootReadFirstIsNamedAfterTheVolumeToo) {
  ASSERT_TRUE(Register(Decoded(5, 5, u".", kFolder)));
  ASSERT_TRUE(Register(Decoded(40, 5, u"a.txt", kFile, 1)));
  EXPECT_EQ(std::u16string(files.FFileList[0]->Name()), u"C:");
  EXPECT_EQ(GetRecordPath(files.FFileList[1]), u"C:\\a.txt");
}

// Record 12 with parent 0 and a record lacking the in-use flag are both refused, and neither
// leaves an entry behind.
TEST_F(TreeLinkTest, RejectedRecords) {
  struct Case {
    const char* what;
    uint64_t recno;
    uint64_t parent;
    uint16_t flags;
  };
  const Case cases[] = {
      {"system record without parent", 12, 0, kFile},
      {"record not in use", 40, 5, kRecordIsDirectory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(Register(Decoded(c.recno, c.parent, u"x", c.flags)));
    EXPECT_TRUE(files.FFileList.empty());
  }
}

// Record 40 has names in folders 30 and 31. Each folder counts the file and its 10000 bytes, but
// the three clusters of allocation count only once, in folder one. So the root sums 20000 bytes
// and three clusters.
TEST_F(TreeLinkTest, HardLinksInTwoFoldersCountAllocationOnce) {
  Scan({
      {5, Folder(5, u".")},
      {30, Folder(5, u"one")},
      {31, Folder(5, u"two")},
      {40, RecordBuilder()
               .FileName(30, u"a.txt")
               .FileName(31, u"b.txt")
               .NonResidentData(10000, {0x11, 0x03, 0x20, 0x00})
               .Build()},
  });
  // The arguments other than wascsvfile (second) and ignorefilter (fifth) are not named here; only
  // the results are checked.
  files.CalculateDirSizes(true, false, false, false, false);
  const PMFT_RECORD one = Entry(30);
  // FindDir looks up folders, Entry looks up the file list; both must return the linked folder.
  const PMFT_RECORD two = files.FindDir(31);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(one->ThisFolderNumFiles(), 1);
  EXPECT_EQ(two->ThisFolderNumFiles(), 1);
  EXPECT_EQ(one->ThisFolderTotSize(), 10000u);
  EXPECT_EQ(two->ThisFolderTotSize(), 10000u);
  EXPECT_EQ(one->ThisFolderTotSizeAlloc(), 3u * kClusterSize);
  EXPECT_EQ(two->ThisFolderTotSizeAlloc(), 0u);
  const PMFT_RECORD root = files.MFTRoot;
  EXPECT_EQ(root->SubFoldersNumFiles(), 2);
  EXPECT_EQ(root->SubFoldersTotSize(), 20000u);
  EXPECT_EQ(root->SubFoldersTotSizeAlloc(), 3u * kClusterSize);
  // The second link has its own child entry carrying its own name and the base record number.
  ASSERT_EQ(two->Children->size(), 1u);
  EXPECT_EQ(std::u16string((*two->Children)[0]->Name()), u"b.txt");
  EXPECT_EQ((*two->Children)[0]->RecNo, 40u);
}

// Record 50 is an extension of base 60 and comes before it, so it is deferred. Once decoded in the
// second pass, its 20000-byte size and five clusters are added to the base.
TEST_F(TreeLinkTest, DeferredExtensionRecordAddsItsClustersToTheBase) {
  Scan({
      {5, Folder(5, u".")},
      // Record 50 holds the data of record 60 and is read first.
      {50, RecordBuilder(kFile, 60).NonResidentData(20000, {0x11, 0x05, 0x40, 0x00}).Build()},
      {60, RecordBuilder().AttributeList({{0x30, 60}, {0x80, 50}}).FileName(5, u"big.bin").Build()},
  });
  const PMFT_RECORD base = Entry(60);
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(std::u16string(base->Name()), u"big.bin");
  EXPECT_EQ(base->FileSize, 20000u);
  EXPECT_EQ(base->AllocSize, 5u * kClusterSize);
  // The extension record itself adds no entry.
  EXPECT_EQ(files.FFileList.size(), 2u);
}

// Folder 100+k sits at depth k. File 1000 is below folder 355 (depth 255), so it is at depth 256.
// File 1001 is below folder 399, so it is at depth 300. Removal keeps depth 256 and drops anything
// deeper.
TEST_F(TreeLinkTest, OrphansAreRemoved) {
  ASSERT_TRUE(Register(Decoded(5, 5, u".", kFolder)));
  // A chain of 299 folders below the root, a file at depth 256 and one at depth 300.
  for (uint64_t k = 1; k < 300; ++k) {
    // The first folder hangs off the root; each later folder hangs off the one before it.
    ASSERT_TRUE(Register(Decoded(100 + k, k == 1 ? 5 : 100 + k - 1, u"d", kFolder)));
  }
  ASSERT_TRUE(Register(Decoded(1000, 100 + 255, u"kept", kFile, 1)));
  ASSERT_TRUE(Register(Decoded(1001, 100 + 299, u"too deep", kFile, 1)));
  // Two folders that are each other's parent, and a file below a folder never read.
  ASSERT_TRUE(Register(Decoded(2000, 2001, u"cycle a", kFolder)));
  ASSERT_TRUE(Register(Decoded(2001, 2000, u"cycle b", kFolder)));
  ASSERT_TRUE(Register(Decoded(3000, 2999, u"lost", kFile, 1)));
  // A parent reference far beyond any MFT does not grow the indexes.
  ASSERT_TRUE(Register(Decoded(3001, 0xFFFFFFFFFFFFull, u"garbage parent", kFile, 1)));
  // The folder index is sized by parent numbers, and this check caps it well below what the huge
  // parent reference would need.
  EXPECT_LT(files.FDirListIndex.size(), 20000u);

  RemoveOrphans(files);
  EXPECT_NE(Entry(1000), nullptr);
  // Folder 356 is at depth 256, the deepest folder kept; folder 357 at depth 257 is removed.
  EXPECT_NE(files.FindDir(100 + 256), nullptr);  // depth 256
  for (uint64_t gone : {1001, 2000, 2001, 3000, 3001}) EXPECT_EQ(Entry(gone), nullptr) << gone;
  // Folder 2999 was never registered, so it cannot appear; the cycle folders are gone from the
  // folder lists too.
  for (uint64_t gone : {100 + 257, 2000, 2001, 2999}) {
    EXPECT_EQ(files.FindDir(gone), nullptr) << gone;
  }
  // Only non-null slots are counted. Expected: the root, 256 folders and file 1000, so 258
  // entries.
  size_t listed = 0;
  for (PMFT_RECORD r : files.FFileList) listed += r != nullptr;
  EXPECT_EQ(listed, 1u + 256 + 1);
  size_t folders = 0;
  for (PMFT_RECORD r : files.FDirList) folders += r != nullptr;
  EXPECT_EQ(folders, 1u + 256);
}

// The root and docs name each other as parent. That cycle is cut once at the root, so both stay.
// The three damaged groups away from the root (a pair, a ring of three, a folder that is its own
// parent) are removed with their files.
TEST_F(TreeLinkTest, ParentCyclesAreCutOnceAndTheRestOfTheTreeStays) {
  // $MFT comes first and makes a placeholder for the root; a subfolder links to it.
  ASSERT_TRUE(Register(Decoded(0, 5, u"$MFT", kFile, 4096)));
  ASSERT_TRUE(Register(Decoded(30, 5, u"docs", kFolder)));
  ASSERT_TRUE(Register(Decoded(31, 30, u"a.txt", kFile, 100)));
  // The root's own record names that subfolder as its parent: root and docs name each other.
  ASSERT_TRUE(Register(Decoded(5, 30, u".", kFolder)));
  ASSERT_TRUE(Register(Decoded(20, 5, u"keep", kFolder)));
  ASSERT_TRUE(Register(Decoded(21, 20, u"b.txt", kFile, 50)));
  // Damage away from the root: two folders naming each other, a cycle of three, and a folder
  // that names itself, each with a file below.
  ASSERT_TRUE(Register(Decoded(40, 41, u"pair a", kFolder)));
  ASSERT_TRUE(Register(Decoded(41, 40, u"pair b", kFolder)));
  ASSERT_TRUE(Register(Decoded(42, 40, u"in pair", kFile, 7)));
  ASSERT_TRUE(Register(Decoded(50, 52, u"ring a", kFolder)));
  ASSERT_TRUE(Register(Decoded(51, 50, u"ring b", kFolder)));
  ASSERT_TRUE(Register(Decoded(52, 51, u"ring c", kFolder)));
  ASSERT_TRUE(Register(Decoded(53, 51, u"in ring", kFile, 9)));
  ASSERT_TRUE(Register(Decoded(60, 60, u"self", kFolder)));
  ASSERT_TRUE(Register(Decoded(61, 60, u"in self", kFile, 11)));

  // The steps after decoding, as a scan runs them.
  RemoveOrphans(files);
  // FindRootRecord must return record 5 even though its stored parent is docs.
  files.MFTRoot = files.FindRootRecord();
  files.CalculateDirSizes(true, false, true, false, false);
  // Numbering starts at 1 and counts up once per record visited, so six records leave 7.
  int32_t index = 1;
  files.SetNameSortIndex(files.MFTRoot, index);
  FolderTreeModel model;
  // The tree model must load and walk the repaired tree without looping.
  ASSERT_TRUE(model.Load({&files}));
  // Sorted by the folder column, the walk lists the six kept paths in the same order as the file
  // list.
  model.SetSort({kColFolder, false});
  std::vector<std::u16string> walked;
  model.WalkAll({}, [&](const TreeWalkItem& item) {
    walked.push_back(GetRecordPath(item.node->Record));
    return WalkStep::kContinue;
  });

  // Four cycles are counted: root and docs, the pair, the ring and the self-parent.
  EXPECT_EQ(files.Gaps.Count(TGapKind::kParentCycle), 4);
  const PMFT_RECORD root = files.MFTRoot;
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->RecNo, kRootRecNo);
  EXPECT_EQ(root->ParentMFTRec, nullptr);
  EXPECT_EQ(std::u16string(root->Name()), u"C:");
  std::vector<std::u16string> listed;
  for (PMFT_RECORD r : files.FFileList) {
    if (r != nullptr) listed.push_back(GetRecordPath(r));
  }
  const std::vector<std::u16string> kept = {
      u"C:\\", u"C:\\$MFT", u"C:\\docs", u"C:\\docs\\a.txt", u"C:\\keep", u"C:\\keep\\b.txt"};
  EXPECT_EQ(listed, kept);
  // The files are $MFT, a.txt and b.txt; the folders are docs and keep. The sizes are 4096 + 100 +
  // 50.
  EXPECT_EQ(root->SubFoldersNumFiles(), 3);
  EXPECT_EQ(root->SubFoldersNumDirs(), 2);
  EXPECT_EQ(root->SubFoldersTotSize(), 4096u + 100 + 50);
  EXPECT_EQ(index, 7);  // six records, each numbered once
  EXPECT_EQ(walked,
            (std::vector<std::u16string>{u"C:\\", u"C:\\$MFT", u"C:\\docs", u"C:\\docs\\a.txt",
                                         u"C:\\keep", u"C:\\keep\\b.txt"}));
}

// ---- Aggregation

class DirSizesTest : public ::testing::Test {
 public:
  void SetUp() override { InitNameFoldTable("/nonexistent"); }

  // Record numbers count up from 5, and parents are linked only through ParentMFTRec. Children is
  // left for CalculateDirSizes to build.
  PMFT_RECORD Add(PMFT_RECORD parent, std::u16string_view name, bool folder, uint64_t size,
                  uint64_t alloc = 0) {
    PMFT_RECORD r = files.NewRecord();
    r->RecNo = next_recno_++;
    r->FileRecFlags = folder ? kFolder : kFile;
    r->ParentMFTRec = parent;
    r->FileSize = size;
    r->AllocSize = alloc;
    files.SetRecordName(*r, name);
    files.AddToFileList(r);
    if (folder) files.AddToDirList(r);
    return r;
  }

  // root > D > {a 100, b 50, S > {c 10}}, every file one cluster.
  void BuildTree() {
    root = Add(nullptr, u"C:", true, 0);
    d = Add(root, u"D", true, 0);
    a = Add(d, u"a", false, 100, 4096);
    b = Add(d, u"b", false, 50, 4096);
    s = Add(d, u"S", true, 0);
    c = Add(s, u"c", false, 10, 4096);
  }

  TNTFS_FILES files;
  PMFT_RECORD root, d, a, b, s, c;
  uint64_t next_recno_ = 5;
};

// Each case changes one record, recomputes, and checks D, b and the root. In the plain case D
// holds a and b (150 bytes, two clusters), and with S it totals 160 bytes and three clusters.
TEST_F(DirSizesTest, AggregatesUpTheTreeForEveryFlag) {
  struct Expect {
    int32_t this_files;
    uint64_t this_size, this_alloc;
    int32_t sub_files, sub_dirs;
    uint64_t sub_size, sub_alloc;
    uint64_t b_shown;  // b's own SubFoldersTotSize
  };
  struct Case {
    const char* what;
    std::function<void(DirSizesTest&)> prepare;
    bool wascsvfile, ignorefilter;
    Expect d;
  };
  const Case cases[] = {
      {"plain", [](DirSizesTest&) {}, false, false, {2, 150, 8192, 3, 1, 160, 12288, 50}},
      {"filtered file",
       [](DirSizesTest& t) { t.b->Filtered = true; },
       false,
       false,
       {1, 100, 4096, 2, 1, 110, 8192, 0}},
      {"filtered file, filter ignored",
       [](DirSizesTest& t) { t.b->Filtered = true; },
       false,
       true,
       {2, 150, 8192, 3, 1, 160, 12288, 50}},
      {"filtered file of a CSV list",
       [](DirSizesTest& t) { t.b->Filtered = true; },
       true,
       false,
       {2, 150, 8192, 3, 1, 160, 12288, 50}},
      {"deleted file",
       [](DirSizesTest& t) { t.b->Deleted = true; },
       false,
       false,
       {1, 100, 4096, 2, 1, 110, 8192, 50}},
      {"further hard link",
       [](DirSizesTest& t) { t.b->DoNotCountFlag = true; },
       false,
       false,
       {2, 150, 4096, 3, 1, 160, 8192, 50}},
      {"filtered folder still passes its files up",
       [](DirSizesTest& t) { t.s->Filtered = true; },
       false,
       false,
       {2, 150, 8192, 3, 0, 160, 12288, 50}},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.what);
    files.ClearRecords();
    BuildTree();
    // prepare runs after BuildTree, so it acts on the records of this case.
    cs.prepare(*this);
    // Stale totals from an earlier run must not survive the reset.
    d->EditFolderTotals().ThisFolderTotSize = 777;
    d->EditFolderTotals().SubFoldersNumFiles = 9;
    files.CalculateDirSizes(true, cs.wascsvfile, true, false, cs.ignorefilter);
    EXPECT_EQ(d->ThisFolderNumFiles(), cs.d.this_files);
    EXPECT_EQ(d->ThisFolderNumDirs(), cs.d.sub_dirs);
    EXPECT_EQ(d->ThisFolderTotSize(), cs.d.this_size);
    EXPECT_EQ(d->ThisFolderTotSizeAlloc(), cs.d.this_alloc);
    EXPECT_EQ(d->SubFoldersNumFiles(), cs.d.sub_files);
    EXPECT_EQ(d->SubFoldersNumDirs(), cs.d.sub_dirs);
    EXPECT_EQ(d->SubFoldersTotSize(), cs.d.sub_size);
    EXPECT_EQ(d->SubFoldersTotSizeAlloc(), cs.d.sub_alloc);
    EXPECT_EQ(b->SubFoldersTotSize(), cs.d.b_shown);
    EXPECT_EQ(root->SubFoldersTotSize(), cs.d.sub_size);
    // The root has one more folder than D, namely D itself, and D is its only direct folder.
    EXPECT_EQ(root->SubFoldersNumDirs(), cs.d.sub_dirs + 1);
    EXPECT_EQ(root->ThisFolderNumDirs(), 1);
    ASSERT_NE(d->Children, nullptr);
    // D's children are its counted files plus its counted folders. For example, with b filtered
    // there are two: a and S.
    EXPECT_EQ(d->Children->size(), static_cast<size_t>(cs.d.this_files + cs.d.sub_dirs));
  }
}

// With wascsvfile set and only folders listed, each folder's own FileSize and AllocSize, plus its
// preset file count, become its totals, and no folder counts folders below it.
TEST_F(DirSizesTest, FolderSizesOfAFoldersOnlyListAndNewestDate) {
  // A CSV list of folders only: sizes and counts come from the list itself.
  root = Add(nullptr, u"C:", true, 160, 12288);
  d = Add(root, u"D", true, 150, 8192);
  root->EditFolderTotals().SubFoldersNumFiles = 3;
  d->EditFolderTotals().SubFoldersNumFiles = 2;
  files.CalculateDirSizes(true, true, false, false, false);
  EXPECT_EQ(d->SubFoldersTotSize(), 150u);
  EXPECT_EQ(root->SubFoldersTotSizeAlloc(), 12288u);
  EXPECT_EQ(root->SubFoldersNumFiles(), 3);
  EXPECT_EQ(root->SubFoldersNumDirs(), 0);
  EXPECT_EQ(root->ThisFolderNumDirs(), 0);

  files.ClearRecords();
  BuildTree();
  c->ModifiedDate = 45000.5;
  d->ModifiedDate = 100;
  // With FShowMaxModifiedDate set, the newest date below a folder replaces the folder's own date:
  // c's 45000.5 reaches D and the root.
  files.FShowMaxModifiedDate = true;
  files.CalculateDirSizes(true, false, true, false, false);
  EXPECT_EQ(d->ModifiedDate, 45000.5);
  EXPECT_EQ(root->ModifiedDate, 45000.5);
}

// The ratio of $UpCase's size to its allocation rescales other allocations. With 131072 bytes in
// 8192, the factor is 16, so 1000 becomes 16000. When allocation exceeds size, as with 3000 for
// 1000, the allocation is divided: 1000 / 3 gives 333.
TEST_F(DirSizesTest, AllocationCorrectionFromUpCase) {
  struct Case {
    uint64_t upcase_size, upcase_alloc;
    uint64_t expected;  // a file's allocation of 1000 after the correction
  };
  // Only a dump without volume data guesses its cluster size and is corrected.
  files.FClusterSizeAssumed = true;
  // Halves round to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
  const Case cases[] = {
      {131072, 8192, 16000},   // 64 KiB clusters read as 4 KiB: a = 16
      {131072, 131072, 1000},  // no correction
      {5000, 2000, 2000},      // 2.5 rounds to 2
      {7000, 2000, 4000},      // 3.5 rounds to 4
      {1000, 3000, 333},       // b = 3
      {131072, 0, 1000},       // no allocation known
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.upcase_size);
    files.ClearRecords();
    root = Add(nullptr, u"C:", true, 0);
    // Nine system entries place $UpCase at list index 10, which the assertion below pins.
    for (int i = 1; i < 10; ++i) Add(root, u"$Sys", false, 0, 0);
    PMFT_RECORD upcase = Add(root, u"$UpCase", false, cs.upcase_size, cs.upcase_alloc);
    PMFT_RECORD file = Add(root, u"file", false, 1000, 1000);
    // A filtered entry is rescaled all the same, so it is right once the filter is cleared.
    file->Filtered = true;
    ASSERT_EQ(files.FFileList[10], upcase);
    files.CalculateDirSizes(true, false, true, false, false);
    file->Filtered = false;
    files.CalculateDirSizes(true, false, true, false, false);
    EXPECT_EQ(file->AllocSize, cs.expected);
    EXPECT_EQ(root->SubFoldersTotSizeAlloc(), cs.expected + upcase->AllocSize);
  }

  // A volume with 2 MiB clusters keeps its allocations: $UpCase is one mostly empty cluster.
  files.FClusterSizeAssumed = false;
  files.ClearRecords();
  root = Add(nullptr, u"C:", true, 0);
  for (int i = 1; i < 10; ++i) Add(root, u"$Sys", false, 0, 0);
  Add(root, u"$UpCase", false, 131072, 2097152);
  PMFT_RECORD file = Add(root, u"file", false, 1000, 2097152);
  files.CalculateDirSizes(true, false, true, false, false);
  EXPECT_EQ(file->AllocSize, 2097152u);
}

// Names are compared after folding, so Ärger lands between a and b. Folders are not grouped first:
// S follows B2. Each folder is numbered before its children.
TEST_F(DirSizesTest, NameSortIndexIsAPreorderInFoldedNameOrder) {
  BuildTree();
  Add(d, u"B2", false, 1);
  Add(d, u"\u00c4rger", false, 1);  // Ä folds to a
  files.CalculateDirSizes(true, false, true, false, false);
  int32_t index = 1;
  files.SetNameSortIndex(root, index);
  // root, D, a, Ärger, b, B2, S, c
  std::vector<std::u16string> order(static_cast<size_t>(index - 1));
  for (PMFT_RECORD r : files.FFileList)
    order[static_cast<size_t>(r->SortNameIndex - 1)] = r->Name().ToU16();
  const std::vector<std::u16string> expected = {u"C:", u"D",  u"a", u"\u00c4rger",
                                                u"b",  u"B2", u"S", u"c"};
  EXPECT_EQ(order, expected);
  // Numbering also reorders D's Children, so Ärger is the second child.
  EXPECT_EQ(std::u16string((*d->Children)[1]->Name()), u"\u00c4rger");
}

// A chain 200000 folders deep is numbered from 10, one per folder plus the root, so the deepest
// gets 10 + kDepth.
TEST_F(DirSizesTest, NameSortIndexWalksVeryDeepTreesWithoutRecursion) {
  root = Add(nullptr, u"C:", true, 0);
  PMFT_RECORD parent = root;
  constexpr int kDepth = 200000;
  for (int i = 0; i < kDepth; ++i) {
    // Children are linked by hand here, without CalculateDirSizes, so numbering must rely only on
    // Children.
    PMFT_RECORD child = files.NewRecord();
    child->FileRecFlags = kFolder;
    child->ParentMFTRec = parent;
    parent->EnsureChildren().push_back(child);
    files.FFileList.push_back(child);
    parent = child;
  }
  int32_t index = 10;
  files.SetNameSortIndex(root, index);
  EXPECT_EQ(index, 10 + kDepth + 1);
  EXPECT_EQ(parent->SortNameIndex, 10 + kDepth);
}

// ---- Comparers

TEST(RecordCompareTest, OrdersAndTieBreaks) {
  // Groups of duplicates: the test text treats group3 as the larger group and big (1000 bytes in
  // group2) as wasting more than small_later (10 bytes in group3).
  InitNameFoldTable("/nonexistent");
  TDUPFILES group2{1, {}};
  TDUPFILES group3{2, {}};
  auto make = [](uint64_t size, int32_t sort_index) {
    TMFT_RECORD r{};
    // The subfolder totals equal the size, so size and allocation comparisons see the same value
    // as the record's own.
    r.FileSize = r.AllocSize = size;  // a file: its totals are its own size, nothing owned
    r.SetSubFoldersTotals(size, size);
    r.SortNameIndex = sort_index;
    return r;
  };
  TMFT_RECORD big = make(1000, 5), small = make(10, 1), small_later = make(10, 2);
  TMFT_RECORD ungrouped = make(10, 3);
  char16_t name_a[] = u"alpha", name_b[] = u"Beta", name_b2[] = u"BETA", name_b3[] = u"beta";
  big.SetName(RecordName(name_b));
  small.SetName(RecordName(name_a));
  small_later.SetName(RecordName(name_b2));
  ungrouped.SetName(RecordName(name_b3));
  big.ModifiedDate = 2.0;
  small.ModifiedDate = 1.0;
  // With the high bit set, the value would be negative as a signed number; compared unsigned it is
  // the larger.
  big.DOSAttrib = 0x80000000u;
  small.DOSAttrib = 0x20;
  // The extras and groups live on the stack; the records only point at them.
  TRecordExtra big_extra, small_later_extra;  // the groups, without allocating
  big_extra.DupFiles = &group2;
  small_later_extra.DupFiles = &group3;
  big.Extra = &big_extra;
  small_later.Extra = &small_later_extra;
  // Candidates for duplicates: same name; dates within 1e-5 days count as equal.
  char16_t name_x[] = u"x.bin", name_x2[] = u"X.BIN";
  TMFT_RECORD dup1 = make(10, 3), dup2 = make(10, 4), dup_newer = make(10, 5),
              dup_bigger = make(20, 6);
  for (TMFT_RECORD* r : {&dup1, &dup_newer, &dup_bigger}) r->SetName(RecordName(name_x));
  dup2.SetName(RecordName(name_x2));
  // dup2 differs from dup1 by 0.000001 days, within 1e-5, while dup_newer differs by 0.1.
  dup1.ModifiedDate = dup_bigger.ModifiedDate = 1.0;
  dup2.ModifiedDate = 1.000001;
  dup_newer.ModifiedDate = 1.1;

  using Comparer = int (*)(const TMFT_RECORD*, const TMFT_RECORD*);
  struct Case {
    const char* what;
    Comparer compare;
    const TMFT_RECORD* a;
    const TMFT_RECORD* b;
    int sign;
  };
  // In name order, folded-equal names fall back to code units: "Beta" sorts after "BETA" because
  // 'e' is above 'E', and "beta" after "Beta" despite a lower index. Only identical names fall
  // back to the index.
  const Case cases[] = {
      {"size: larger first", CompareBySize, &big, &small, -1},
      {"size: tie by index", CompareBySize, &small_later, &small, 1},
      {"allocated: larger first", CompareByAllocated, &small, &big, 1},
      {"modified: newer first", CompareByModified, &big, &small, -1},
      {"attributes: unsigned, larger first", CompareByAttributes, &big, &small, -1},
      {"name: folded names equal, code units decide", CompareByName, &big, &small_later, 1},
      {"name: code units decide before the index", CompareByName, &ungrouped, &big, 1},
      {"name: same name, index decides", CompareByName, &dup_newer, &dup1, 1},
      {"name: alphabetical", CompareByName, &small, &big, -1},
      {"tree order", CompareByTreeOrder, &big, &small, 1},
      {"duplicates: dates within 1e-5 are equal", CompareForDuplicates, &dup2, &dup1, 1},
      {"duplicates: newer first", CompareForDuplicates, &dup1, &dup_newer, 1},
      {"duplicates: larger before newer", CompareForDuplicates, &dup_bigger, &dup_newer, -1},
      {"duplicates: name first", CompareForDuplicates, &small, &dup_bigger, -1},
      {"dup count: larger group first", CompareByDupCount, &small_later, &big, -1},
      {"dup count: grouped before ungrouped", CompareByDupCount, &small, &big, 1},
      {"dup count: index descending without groups", CompareByDupCount, &small, &ungrouped, 1},
      {"wasted space: 1 x 1000 before 2 x 10", CompareByWastedSpace, &big, &small_later, -1},
      {"wasted space: grouped before ungrouped", CompareByWastedSpace, &ungrouped, &big, 1},
      {"nil left is greater", CompareBySize, nullptr, &small, 1},
      {"nil right is smaller", CompareByName, &small, nullptr, -1},
      {"two nils are equal", CompareByWastedSpace, nullptr, nullptr, 0},
  };
  // Only the sign of each result matters, since comparers may return any magnitude.
  for (const Case& c : cases) {
    const int result = c.compare(c.a, c.b);
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.what;
  }
}

}  // namespace
}  // namespace quarvel
