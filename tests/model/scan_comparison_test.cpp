#include "core/model/scan_comparison.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/record_tree.h"

namespace quarvel {
namespace {

using testing::RecordTree;

// The record at a path below root ("a/b"), found through the Children lists.
const TMFT_RECORD* At(const TMFT_RECORD* root, std::u16string_view path) {
  const TMFT_RECORD* r = root;
  while (!path.empty() && r != nullptr) {
    const size_t slash = path.find(u'/');
    const std::u16string_view name = path.substr(0, slash);
    const TMFT_RECORD* next = nullptr;
    for (const TMFT_RECORD* child : *r->Children) {
      if (child->Name() == name) next = child;
    }
    r = next;
    path = slash == std::u16string_view::npos ? std::u16string_view() : path.substr(slash + 1);
  }
  return r;
}

std::vector<std::u16string> Names(const std::vector<const TMFT_RECORD*>& records) {
  std::vector<std::u16string> names;
  for (const TMFT_RECORD* r : records) names.emplace_back(r->Name());
  return names;
}

// An earlier scan of a home folder, and the scan of the same folder now (taken at another
// path, so the roots' names differ), with one of each kind of change.
class ScanComparisonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PMFT_RECORD e = before.root;
    before.File(e, u"same.txt", 100, 4096);
    before.File(e, u"grow.txt", 100, 4096);
    before.File(e, u"shrink.txt", 500, 4096);
    before.File(e, u"gone.txt", 50, 4096);
    before.File(e, u"Readme", 10, 4096);  // renamed to README: names match exactly
    before.File(e, u"swap", 7, 4096);     // a file that became a folder
    PMFT_RECORD old_dir = before.Folder(e, u"olddir");
    before.File(old_dir, u"x", 10, 4096);
    before.File(before.Folder(old_dir, u"deeper"), u"y", 20, 4096);
    locked_before = before.Folder(e, u"locked");  // not readable then
    before.files.Marks.MarkUnread(*locked_before, "Permission denied");
    PMFT_RECORD links = before.Folder(e, u"links");
    before.File(links, u"l1", 300, 4096);
    before.File(links, u"l2", 300, 4096)->DoNotCountFlag = true;
    before.Finish();

    PMFT_RECORD n = now.root;
    now.File(n, u"same.txt", 100, 4096);
    now.File(n, u"grow.txt", 150, 8192);
    now.File(n, u"shrink.txt", 200, 4096);
    now.File(n, u"added.txt", 9, 4096);
    now.File(n, u"README", 10, 4096);
    now.File(now.Folder(n, u"swap"), u"z", 3, 4096);
    PMFT_RECORD new_dir = now.Folder(n, u"newdir");
    now.File(new_dir, u"n1", 5, 4096);
    now.File(now.Folder(new_dir, u"sub"), u"n2", 6, 4096);
    PMFT_RECORD locked = now.Folder(n, u"locked");
    now.File(locked, u"secret", 999, 4096);
    PMFT_RECORD links_now = now.Folder(n, u"links");
    // The walk met the names in the other order: the other name carries the allocation.
    now.File(links_now, u"l1", 300, 4096)->DoNotCountFlag = true;
    now.File(links_now, u"l2", 300, 4096);
    now.Finish();

    comparison.Compare({&now.files}, {&before.files});
  }

  RecordTree before{u"/mnt/old/home/ann"};
  RecordTree now{u"/home/ann"};
  PMFT_RECORD locked_before = nullptr;
  ScanComparison comparison;
};

TEST_F(ScanComparisonTest, EveryItemGetsItsChange) {
  struct Case {
    const char16_t* path;
    bool earlier;  // a record of the earlier tree (an item that is gone)
    ChangeKind kind;
    int64_t size, allocated, files;
    bool compared;
  };
  const Case cases[] = {
      {u"same.txt", false, ChangeKind::kSame, 0, 0, 0, true},
      {u"grow.txt", false, ChangeKind::kGrown, 50, 4096, 0, true},
      {u"shrink.txt", false, ChangeKind::kShrunk, -300, 0, 0, true},
      {u"added.txt", false, ChangeKind::kNew, 9, 4096, 1, true},
      {u"gone.txt", true, ChangeKind::kRemoved, -50, -4096, -1, true},
      {u"README", false, ChangeKind::kNew, 10, 4096, 1, true},
      {u"Readme", true, ChangeKind::kRemoved, -10, -4096, -1, true},
      // A file replaced by a folder of the same name: the file is gone, the folder is new.
      {u"swap", true, ChangeKind::kRemoved, -7, -4096, -1, true},
      {u"swap", false, ChangeKind::kNew, 3, 4096, 1, true},
      {u"swap/z", false, ChangeKind::kNew, 3, 4096, 1, true},
      // New and removed folders carry their totals, and so does everything below them.
      {u"newdir", false, ChangeKind::kNew, 11, 8192, 2, true},
      {u"newdir/sub", false, ChangeKind::kNew, 6, 4096, 1, true},
      {u"newdir/sub/n2", false, ChangeKind::kNew, 6, 4096, 1, true},
      {u"olddir", true, ChangeKind::kRemoved, -30, -8192, -2, true},
      {u"olddir/deeper", true, ChangeKind::kRemoved, -20, -4096, -1, true},
      {u"olddir/deeper/y", true, ChangeKind::kRemoved, -20, -4096, -1, true},
      // Unread then: what it holds now is not new, and nothing is claimed about it.
      {u"locked", false, ChangeKind::kSame, 0, 0, 0, false},
      {u"locked/secret", false, ChangeKind::kSame, 0, 0, 0, false},
      // Hard links: each name's allocation moved to the other; their folder is unchanged.
      {u"links/l1", false, ChangeKind::kSame, 0, -4096, 0, true},
      {u"links/l2", false, ChangeKind::kSame, 0, 4096, 0, true},
      {u"links", false, ChangeKind::kSame, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    const std::u16string path = c.path;
    SCOPED_TRACE(std::string(path.begin(), path.end()) + (c.earlier ? " (earlier)" : ""));
    const TMFT_RECORD* r = At(c.earlier ? before.root : now.root, path);
    ASSERT_NE(r, nullptr);
    const RecordChange* change = comparison.Find(r);
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(ChangeWord(change->kind), ChangeWord(c.kind));
    EXPECT_EQ(change->size, c.size);
    EXPECT_EQ(change->allocated, c.allocated);
    EXPECT_EQ(change->files, c.files);
    EXPECT_EQ(change->compared, c.compared);
  }
}

TEST_F(ScanComparisonTest, RootSumsEverythingBelowAndListsWhatIsGone) {
  const RecordChange* root = comparison.Find(now.root);
  ASSERT_NE(root, nullptr);
  // 50 - 300 + 9 - 50 + (10 - 10) + (3 - 7) + 11 - 30; the unread folder adds nothing.
  EXPECT_EQ(root->size, -314);
  EXPECT_EQ(root->allocated, 4096 + 4096 - 4096 + 0 + (4096 - 4096) + 8192 - 8192);
  EXPECT_EQ(root->files, 1 - 1 + 0 + 0 + 2 - 2);
  EXPECT_EQ(root->kind, ChangeKind::kShrunk);
  EXPECT_TRUE(root->partial) << "the unread folder's part is left out";
  EXPECT_FALSE(comparison.Find(At(now.root, u"newdir"))->partial);

  EXPECT_EQ(Names(comparison.RemovedFrom(now.root)),
            (std::vector<std::u16string>{u"Readme", u"gone.txt", u"olddir", u"swap"}));
  EXPECT_TRUE(comparison.RemovedFrom(At(now.root, u"links")).empty());
  EXPECT_EQ(comparison.EarlierRootOf(now.root), before.root);
  // Matched earlier items and what lay in the unread folder have no change of their own.
  EXPECT_EQ(comparison.Find(At(before.root, u"grow.txt")), nullptr);
}

TEST_F(ScanComparisonTest, ChurnAndOwnFilesCountEveryChangePositive) {
  // 50 + 300 + 9 + 50 + (10 + 10) + (7 + 3) + 11 + 30; moved allocation is no size change.
  EXPECT_EQ(comparison.Find(now.root)->churn, 480u);
  EXPECT_EQ(comparison.Find(At(before.root, u"olddir"))->churn, 30u);

  // The root's own files: the current ones and the files gone from it, not its folders.
  const RecordChange own = comparison.OwnFilesChange(now.root);
  EXPECT_EQ(own.size, 50 - 300 + 9 + 10 - 10 - 50 - 7);
  EXPECT_EQ(own.files, 1 + 1 - 1 - 1 - 1);
  EXPECT_EQ(own.churn, 50u + 300 + 9 + 10 + 10 + 50 + 7);
  EXPECT_EQ(own.kind, ChangeKind::kShrunk);
  EXPECT_TRUE(own.compared);
  EXPECT_FALSE(comparison.OwnFilesChange(At(now.root, u"locked")).compared);
}

// In a file list a filter hides items without taking them out of the tree (the list's totals
// stay as they were read): hidden items take no part on either side, so what a filter hides
// is neither removed nor new.
TEST(ScanComparisonFilter, HiddenItemsOfAFileListTakeNoPart) {
  RecordTree before{u"/d"};
  RecordTree now{u"/d"};
  before.File(before.root, u"a.txt", 10, 4096);
  before.File(before.root, u"b.bin", 20, 4096)->Filtered = true;
  now.File(now.root, u"a.txt", 10, 4096);
  now.File(now.root, u"c.bin", 5, 4096)->Filtered = true;
  for (RecordTree* tree : {&before, &now}) {
    tree->files.CalculateDirSizes(true, /*wascsvfile=*/true, /*CSVHasFilesFlag=*/true, false,
                                  false);
    tree->files.MFTRoot = tree->root;
  }
  ASSERT_NE(At(now.root, u"c.bin"), nullptr);  // still in the list's tree
  ScanComparison comparison;
  comparison.Compare({&now.files}, {&before.files});
  EXPECT_TRUE(comparison.RemovedFrom(now.root).empty());
  EXPECT_EQ(comparison.Find(At(now.root, u"c.bin")), nullptr);
  ASSERT_NE(comparison.Find(now.root), nullptr);
  EXPECT_EQ(comparison.Find(now.root)->files, 0);
}

TEST(ScanComparisonRoots, PairByPathThenByPosition) {
  RecordTree now_a{u"/data/a"}, now_b{u"/data/b"}, now_c{u"/data/c"};
  RecordTree old_b{u"/data/b"}, old_x{u"/elsewhere/x"};
  for (RecordTree* t : {&now_a, &now_b, &now_c, &old_b, &old_x}) {
    t->File(t->root, u"f", 1);
    t->Finish();
  }
  ScanComparison comparison;
  comparison.Compare({&now_a.files, &now_b.files, &now_c.files}, {&old_x.files, &old_b.files});
  EXPECT_EQ(comparison.EarlierRootOf(now_b.root), old_b.root);  // same path
  EXPECT_EQ(comparison.EarlierRootOf(now_a.root), old_x.root);  // first left with first left
  EXPECT_EQ(comparison.EarlierRootOf(now_c.root), nullptr);
  EXPECT_EQ(comparison.Find(now_c.root)->kind, ChangeKind::kNew);
  EXPECT_EQ(comparison.Find(now_c.root)->files, 1);
  EXPECT_TRUE(comparison.UnpairedEarlier().empty());

  ScanComparison fewer;
  fewer.Compare({&now_b.files}, {&old_x.files, &old_b.files});
  EXPECT_EQ(fewer.UnpairedEarlier(), std::vector<const TMFT_RECORD*>{old_x.root});
}

TEST(ScanComparisonRoots, AFolderUnreadNowHidesNothingAsRemoved) {
  RecordTree before{u"/r"}, now{u"/r"};
  before.File(before.Folder(before.root, u"d"), u"f", 10);
  now.files.Marks.MarkUnread(*now.Folder(now.root, u"d"), "Permission denied");
  before.Finish();
  now.Finish();
  ScanComparison comparison;
  comparison.Compare({&now.files}, {&before.files});
  EXPECT_TRUE(comparison.RemovedFrom(At(now.root, u"d")).empty());
  EXPECT_FALSE(comparison.Find(At(now.root, u"d"))->compared);
  EXPECT_EQ(comparison.Find(now.root)->kind, ChangeKind::kSame);
  EXPECT_EQ(comparison.Find(now.root)->size, 0);
}

}  // namespace
}  // namespace quarvel
