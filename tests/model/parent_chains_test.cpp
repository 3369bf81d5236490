#include "core/model/parent_chains.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/filters/filter.h"
#include "core/model/name_fold.h"
#include "core/views/folder_tree_model.h"

namespace quarvel {
namespace {

constexpr uint16_t kFile = kRecordInUse;
constexpr uint16_t kFolder = kRecordInUse | kRecordIsDirectory;

class ParentChainsTest : public ::testing::Test {
 protected:
  void SetUp() override { InitNameFoldTable("/nonexistent"); }

  // A listed record; its parent is linked separately, so lists can hold children first.
  PMFT_RECORD Add(std::u16string_view name, uint16_t flags, uint64_t size = 0) {
    PMFT_RECORD r = files.NewRecord();
    r->RecNo = next_recno_++;
    r->FileRecFlags = flags;
    r->FileSize = size;
    r->AllocSize = size;
    files.SetRecordName(*r, name);
    files.AddToFileList(r);
    if ((flags & kRecordIsDirectory) != 0) files.AddToDirList(r);
    return r;
  }

  TNTFS_FILES files;
  uint64_t next_recno_ = 5;
};

TEST_F(ParentChainsTest, SizesAddUpWhateverTheListOrder) {
  // Children listed (and allocated) ahead of their folders, as a scan lists a file before
  // its folder's own record arrives, next to children listed after them.
  PMFT_RECORD f = Add(u"f", kFile, 10);
  PMFT_RECORD b = Add(u"B", kFolder);
  PMFT_RECORD g = Add(u"g", kFile, 5);
  PMFT_RECORD a = Add(u"A", kFolder);
  PMFT_RECORD root = Add(u"C:", kFolder);
  PMFT_RECORD h = Add(u"h", kFile, 100);
  PMFT_RECORD c = Add(u"C", kFolder);
  PMFT_RECORD i = Add(u"i", kFile, 1000);
  f->ParentMFTRec = b;
  b->ParentMFTRec = a;
  g->ParentMFTRec = a;
  a->ParentMFTRec = root;
  h->ParentMFTRec = b;
  c->ParentMFTRec = b;
  i->ParentMFTRec = c;
  for (bool dates : {false, true}) {
    SCOPED_TRACE(dates);
    files.FShowMaxModifiedDate = dates;
    f->ModifiedDate = 42000;  // reaches the root through folders already done
    i->ModifiedDate = 41000;
    files.CalculateDirSizes(true, false, true, false, false);
    EXPECT_EQ(root->SubFoldersTotSize(), 1115u);
    EXPECT_EQ(root->SubFoldersNumFiles(), 4);
    EXPECT_EQ(root->SubFoldersNumDirs(), 3);
    EXPECT_EQ(root->ThisFolderNumDirs(), 1);
    EXPECT_EQ(a->ThisFolderTotSize(), 5u);
    EXPECT_EQ(a->SubFoldersTotSize(), 1115u);
    EXPECT_EQ(b->ThisFolderNumFiles(), 2);
    EXPECT_EQ(b->SubFoldersTotSize(), 1110u);
    EXPECT_EQ(c->SubFoldersTotSize(), 1000u);
    EXPECT_EQ(root->ModifiedDate, dates ? 42000 : 0);
    EXPECT_EQ(c->ModifiedDate, dates ? 41000 : 0);
    // Children lists keep list order and are sized exactly.
    ASSERT_NE(b->Children, nullptr);
    EXPECT_EQ(*b->Children, (std::vector<PMFT_RECORD>{f, h, c}));
    EXPECT_EQ(b->Children->capacity(), 3u);
  }
  EXPECT_TRUE(files.Gaps.Empty());
}

TEST_F(ParentChainsTest, NewestDateOfTheFilesBelowReachesEveryAncestorButNoFolderDateDoes) {
  PMFT_RECORD root = Add(u"C:", kFolder);
  PMFT_RECORD a = Add(u"A", kFolder);
  PMFT_RECORD b = Add(u"B", kFolder);
  PMFT_RECORD f = Add(u"f", kFile, 1);
  a->ParentMFTRec = root;
  b->ParentMFTRec = a;
  f->ParentMFTRec = b;
  root->ModifiedDate = 100;
  a->ModifiedDate = 50000;  // newer than any file: stays its own, never passed up
  b->ModifiedDate = 200;
  f->ModifiedDate = 45000.5;
  files.FShowMaxModifiedDate = true;
  files.CalculateDirSizes(true, false, true, false, false);
  EXPECT_EQ(b->ModifiedDate, 45000.5);
  EXPECT_EQ(a->ModifiedDate, 50000);
  EXPECT_EQ(root->ModifiedDate, 45000.5);
}

// Cycles built by hand, as no scan leaves them: each pass on its own must end, enter every
// record once and cut where the cycle closes.
TEST_F(ParentChainsTest, EveryTreePassEndsOnParentCycles) {
  // root > keep > file; x and y name each other; z names itself. Children lists follow the
  // links, cycles included.
  PMFT_RECORD root = Add(u"C:", kFolder);
  PMFT_RECORD keep = Add(u"keep", kFolder);
  PMFT_RECORD file = Add(u"file", kFile, 3);
  PMFT_RECORD x = Add(u"x", kFolder);
  PMFT_RECORD y = Add(u"y", kFolder);
  PMFT_RECORD z = Add(u"z", kFolder);
  auto link = [](PMFT_RECORD child, PMFT_RECORD parent) {
    child->ParentMFTRec = parent;
    parent->EnsureChildren().push_back(child);
  };
  link(keep, root);
  link(file, keep);
  link(x, y);
  link(y, x);
  link(z, z);
  link(x, root);  // x is listed below the root too, but names y as its parent
  x->ParentMFTRec = y;

  int32_t index = 1;
  files.SetNameSortIndex(x, index);
  EXPECT_EQ(index, 3) << "x and y, once each";
  index = 1;
  files.SetNameSortIndex(root, index);
  EXPECT_EQ(index, 4) << "root, keep, file; x is not entered from the root";

  // y closes the cycle above x; a top that is no Linux path joins with "\", as on the volume.
  EXPECT_EQ(GetRecordPath(x), u"y\\x");
  EXPECT_EQ(GetRecordPath(z), u"z");
  EXPECT_EQ(TopOf(file), root);

  FolderTreeModel model;
  model.SetSort({kColFolder, false});
  model.LoadRoots({x, z});
  std::vector<std::u16string> walked;
  model.WalkAll({}, [&](const TreeWalkItem& item) {
    walked.emplace_back(item.node->Record->Name());
    return WalkStep::kContinue;
  });
  EXPECT_EQ(walked, (std::vector<std::u16string>{u"x", u"y", u"z"}));

  // The way up from a shown record is shown: the climb from x ends where it started.
  FilterResults(files, u"x", u"", true, false, false);
  EXPECT_FALSE(x->Filtered);
  EXPECT_FALSE(y->Filtered);
  EXPECT_TRUE(keep->Filtered);

  for (PMFT_RECORD r : files.FFileList) r->Filtered = false;
  files.CalculateDirSizes(true, false, true, false, false);
  EXPECT_EQ(files.Gaps.Count(TGapKind::kParentCycle), 2);
  EXPECT_EQ(z->ParentMFTRec, nullptr);
  EXPECT_TRUE(x->ParentMFTRec == nullptr || y->ParentMFTRec == nullptr);
  EXPECT_EQ(root->SubFoldersTotSize(), 3u);
  EXPECT_EQ(root->SubFoldersNumDirs(), 1);
  // Cut once: the next run finds a forest.
  files.CalculateDirSizes(true, false, true, false, false);
  EXPECT_EQ(files.Gaps.Count(TGapKind::kParentCycle), 2);
}

TEST_F(ParentChainsTest, RootIsMadeTheTopOfItsTree) {
  PMFT_RECORD root = Add(u"C:", kFolder);
  PMFT_RECORD docs = Add(u"docs", kFolder);
  PMFT_RECORD stray = Add(u"stray", kFolder);
  docs->ParentMFTRec = root;
  struct Case {
    const char* what;
    PMFT_RECORD root_parent;
    int64_t cycles;
  };
  const Case cases[] = {
      {"root and a subfolder name each other", docs, 1},
      {"root hangs below a folder outside its tree", stray, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    files.Gaps.Clear();
    root->ParentMFTRec = c.root_parent;
    TParentChains chains(files);
    chains.MakeRoot(root);
    chains.CheckAll();
    EXPECT_EQ(root->ParentMFTRec, nullptr);
    EXPECT_EQ(chains.Depth(files.arena.IndexOf(root)), 0u);
    EXPECT_EQ(chains.Depth(files.arena.IndexOf(docs)), 1u);
    EXPECT_TRUE(chains.BelowRoot(files.arena.IndexOf(docs)));
    EXPECT_FALSE(chains.BelowRoot(files.arena.IndexOf(stray)));
    EXPECT_EQ(files.Gaps.Count(TGapKind::kParentCycle), c.cycles);
  }
}

}  // namespace
}  // namespace quarvel
