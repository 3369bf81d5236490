/*
 * Checks that taking a deleted subtree's totals off its ancestors gives each remaining record the
 * totals a full re-aggregation would give. Each case clears the Deleted marks and aggregates. It
 * then deletes the case's records through Delete, snapshots every record's totals, aggregates
 * again and compares them record by record. The fixture's tree mixes a filtered file, a filtered
 * folder and a record carrying DoNotCountFlag, so the subtraction must treat each of these the way
 * aggregation does.
 */
#include "core/model/deleted_totals.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/model/name_fold.h"
#include "core/model/ntfs_files.h"

namespace quarvel {
namespace {

constexpr uint16_t kFile = kRecordInUse;
constexpr uint16_t kFolder = kRecordInUse | kRecordIsDirectory;

// The defaulted comparison lets one EXPECT_EQ check all eight totals at once.
struct Totals {
  int32_t this_files, this_dirs, sub_files, sub_dirs;
  uint64_t this_size, this_alloc, sub_size, sub_alloc;
  bool operator==(const Totals&) const = default;
};

Totals TotalsOf(const TMFT_RECORD& r) {
  return {r.ThisFolderNumFiles(), r.ThisFolderNumDirs(),     r.SubFoldersNumFiles(),
          r.SubFoldersNumDirs(),  r.ThisFolderTotSize(),     r.ThisFolderTotSizeAlloc(),
          r.SubFoldersTotSize(),  r.SubFoldersTotSizeAlloc()};
}

// A source of a few levels with a filtered file, a filtered folder, a further hard link
// and files listed ahead of their folders.
class DeletedTotalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitNameFoldTable("/nonexistent");
    root = Add(u"/data", kFolder, 0, nullptr);
    a = Add(u"a", kFolder, 0, root);
    b = Add(u"b", kFolder, 0, a);
    f1 = Add(u"f1", kFile, 100, a);
    f2 = Add(u"f2", kFile, 20, b);
    f3 = Add(u"f3", kFile, 3, b);
    hidden = Add(u"hidden", kFile, 7000, b);
    hidden->Filtered = true;
    c = Add(u"c", kFolder, 0, root);
    link = Add(u"link", kFile, 500, c);
    link->DoNotCountFlag = true;
    skipped = Add(u"skipped", kFolder, 0, c);
    skipped->Filtered = true;  // a filtered folder still passes up what is below it
    f4 = Add(u"f4", kFile, 9, skipped);
    f5 = Add(u"f5", kFile, 1, root);
  }

  PMFT_RECORD Add(std::u16string_view name, uint16_t flags, uint64_t size, PMFT_RECORD parent) {
    PMFT_RECORD r = files.NewRecord();
    r->RecNo = next_recno_++;
    r->FileRecFlags = flags;
    r->FileSize = size;
    // Allocation is rounded up to whole 4096-byte units: 100 gives 4096, 7000 gives 8192, and 0
    // stays 0.
    r->AllocSize = size == 0 ? 0 : (size + 4095) / 4096 * 4096;
    r->ParentMFTRec = parent;
    files.SetRecordName(*r, name);
    files.AddToFileList(r);
    // Folders go into the folder list as well as the file list.
    if ((flags & kRecordIsDirectory) != 0) files.AddToDirList(r);
    return r;
  }

  void Aggregate() { files.CalculateDirSizes(true, false, true, false, false); }

  // Marks each record and its subtree deleted, taking each one newly marked at the top out
  // of its folders the way the window does after a removal.
  void Delete(PMFT_RECORD x) {
    // Children are found by scanning the whole file list for records whose parent is r. This
    // catches files added before or after their folder.
    std::function<void(PMFT_RECORD)> mark = [&](PMFT_RECORD r) {
      r->Deleted = true;
      for (PMFT_RECORD child : files.FFileList) {
        if (child != nullptr && child->ParentMFTRec == r) mark(child);
      }
    };
    // A record already marked through a deleted ancestor is skipped. In the case {a, f2}, f2 falls
    // under a, so its size must not be taken off twice.
    if (x->Deleted) return;
    // The subtraction runs before the subtree is marked.
    SubtractDeletedFromAncestors(*x, DeletedTotalsRules{});
    mark(x);
  }

  TNTFS_FILES files;
  uint64_t next_recno_ = 5;
  PMFT_RECORD root, a, b, f1, f2, f3, hidden, c, link, skipped, f4, f5;
};

TEST_F(DeletedTotalsTest, EqualsANewAggregationWithoutTheDeletedItems) {
  struct Case {
    const char* name;
    std::vector<PMFT_RECORD> deleted;
  };
  const Case cases[] = {
      {"one file", {f2}},
      {"a filtered file", {hidden}},
      {"a further hard link", {link}},
      {"a folder", {b}},
      {"a filtered folder", {skipped}},
      {"a file, then its folder", {f3, a}},
      {"a folder, then a file inside", {a, f2}},
      {"everything below the root", {a, c, f5}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Each case starts from the whole tree again, with fresh totals from the next line.
    for (PMFT_RECORD r : files.FFileList) r->Deleted = false;
    Aggregate();
    for (PMFT_RECORD r : test.deleted) Delete(r);
    std::vector<Totals> incremental;
    // The snapshot follows file list order, so index i below names the same record.
    for (PMFT_RECORD r : files.FFileList) incremental.push_back(TotalsOf(*r));
    Aggregate();
    for (size_t i = 0; i < files.FFileList.size(); ++i) {
      const TMFT_RECORD& r = *files.FFileList[i];
      if (r.Deleted) continue;  // deleted items keep the totals they had
      SCOPED_TRACE(std::string(r.Name().begin(), r.Name().end()));
      EXPECT_EQ(incremental[i], TotalsOf(r));
    }
  }
}

TEST_F(DeletedTotalsTest, ADeletedItemKeepsItsOwnTotals) {
  Aggregate();
  const Totals before = TotalsOf(*b);
  Delete(b);
  EXPECT_EQ(TotalsOf(*b), before);
  // After b goes, the root's subtree size is f1 (100) plus f4 (9), which is passed up through the
  // filtered folder. It also includes f5 (1) and the flagged link (500), whose size still counts.
  EXPECT_EQ(root->SubFoldersTotSize(), 100u + 9 + 1 + 500);
}

}  // namespace
}  // namespace quarvel
