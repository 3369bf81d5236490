/*
 * Tests FolderTreeModel, a folder tree whose nodes are built on demand. LoadRoots or Load gives
 * the top-level nodes. Child and ChildCount build a node's children, while WalkAll reads unbuilt
 * parts straight from the records and adds no nodes. Four own files give a folder a file-group
 * entry, which three files do not. That entry's group record holds the totals of those files. The
 * tests cover sorting by every column in both directions, change columns fed by SetChanges,
 * deferred sorting through snapshot keys and ApplyChildOrder, clones, deletions and recomputed
 * totals.
 */
#include "core/views/folder_tree_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/views/tree_paths.h"
#include "support/record_tree.h"

namespace quarvel {
namespace {

using testing::RecordTree;

// A file-group entry is prefixed [group] and shows the name of the folder whose files it holds,
// since its record carries that name.
std::string Name(const TTreeNodeData& d) {
  std::string out = d.IsFileGroup ? "[group]" : "";
  for (char16_t c : d.Record->Name()) out.push_back(static_cast<char>(c));
  return out;
}

// Names of the children of the first top-level node, in the model's order.
std::vector<std::string> RootChildren(FolderTreeModel& model) {
  std::vector<std::string> names;
  // Only the first top-level node is read. Asking for its children builds them.
  TreeNodeId root = model.TopLevel(0);
  for (size_t i = 0; i < model.ChildCount(root); ++i) {
    names.push_back(Name(model.Data(model.Child(root, i))));
  }
  return names;
}

// Every node of a walk as "level:name".
std::vector<std::string> WalkNames(FolderTreeModel& model, bool transparent) {
  std::vector<std::string> out;
  // With transparent set, a walk skips file-group entries and lists their files one level up.
  model.WalkAll(WalkOptions{transparent}, [&](const TreeWalkItem& item) {
    out.push_back(std::to_string(item.level) + ":" + Name(*item.node));
    return WalkStep::kContinue;
  });
  return out;
}

TEST(FolderTreeModel, FileGroupFromFourOwnFilesSortedLastByNameFirstDescending) {
  RecordTree three(u"C:");
  three.File(three.root, u"a", 1);
  three.File(three.root, u"b", 2);
  three.File(three.root, u"c", 3);
  three.Finish();
  FolderTreeModel model;
  model.LoadRoots({three.root});
  model.SetSort({kColFolder, false});
  // Three own files stay plain children with no group entry.
  EXPECT_EQ(RootChildren(model), (std::vector<std::string>{"a", "b", "c"}));

  RecordTree four(u"C:");
  four.Folder(four.root, u"zeta");
  four.Folder(four.root, u"alpha");
  four.File(four.root, u"a", 1, 4096, 45000.0);
  four.File(four.root, u"b", 2, 4096, 45003.0);
  four.File(four.root, u"c", 3, 4096, 45001.0);
  // d allocates nothing, so the group's allocation is three pages of 4096.
  four.File(four.root, u"d", 4, 0, 45002.0);
  four.Finish();
  model.LoadRoots({four.root});
  model.SetSort({kColFolder, false});
  // Ascending by name puts the group after the folders, and descending puts it first.
  EXPECT_EQ(RootChildren(model), (std::vector<std::string>{"alpha", "zeta", "[group]C:"}));
  model.SetSort({kColFolder, true});
  EXPECT_EQ(RootChildren(model), (std::vector<std::string>{"[group]C:", "zeta", "alpha"}));

  // The entry: the folder's own totals, its latest file date, the folder's depth; its
  // files one level further down.
  TreeNodeId group = model.Child(model.TopLevel(0), 0);
  const TTreeNodeData& g = model.Data(group);
  ASSERT_TRUE(g.IsFileGroup);
  EXPECT_EQ(g.Depth, 1);
  EXPECT_EQ(g.ParentRecord, four.root);
  // NodeDate is the latest own file date, 45003.0 from b.
  EXPECT_EQ(g.NodeDate, 45003.0);
  EXPECT_EQ(g.Record->SubFoldersTotSize(), 10u);
  EXPECT_EQ(g.Record->SubFoldersTotSizeAlloc(), 3 * 4096u);
  // The sizes count only the four own files, yet both subfolders count toward NumDirs.
  EXPECT_EQ(g.Record->SubFoldersNumFiles(), 4);
  EXPECT_EQ(g.Record->SubFoldersNumDirs(), 2);
  EXPECT_TRUE(model.IsGroupRecord(g.Record));
  ASSERT_EQ(model.ChildCount(group), 4u);
  TreeNodeId file = model.Child(group, 0);
  EXPECT_EQ(model.Data(file).Depth, 3);
  EXPECT_TRUE(model.InFileGroup(file));
  EXPECT_EQ(model.Data(file).ParentRecord, four.root);

  // Switched off (folders-only filter): files shown directly.
  model.SetFileGroupsEnabled(false);
  model.LoadRoots({four.root});
  model.SetSort({kColFolder, false});
  // Without groups, files and folders mix in a single name order.
  EXPECT_EQ(RootChildren(model), (std::vector<std::string>{"a", "alpha", "b", "c", "d", "zeta"}));
}

TEST(FolderTreeModel, SortByModifiedUsesTheGroupsLatestFile) {
  RecordTree t(u"C:");
  t.Folder(t.root, u"old", 44000.0);
  t.Folder(t.root, u"new", 45002.5);
  for (auto name : {u"f1", u"f2", u"f3"}) t.File(t.root, name, 1, 0, 44500.0);
  t.File(t.root, u"f4", 1, 0, 45003.0);
  t.Finish();
  FolderTreeModel model;
  model.LoadRoots({t.root});
  model.SetSort({kColModified, true});
  // The group's date is f4's 45003.0, later than new's 45002.5, so the group leads a descending
  // date sort even though three of its files are older.
  EXPECT_EQ(RootChildren(model), (std::vector<std::string>{"[group]C:", "new", "old"}));
}

// Every column in both directions: descending is the exact reverse of ascending, ties
// included (equal keys fall back to names, equal folded names to their code units).
TEST(FolderTreeModel, DescendingIsTheExactReverseForEveryColumn) {
  RecordTree t(u"/");
  PMFT_RECORD d1 = t.Folder(t.root, u"docs");
  t.File(d1, u"x", 100, 4096);
  PMFT_RECORD d2 = t.Folder(t.root, u"Docs");  // same folded name on Linux
  t.File(d2, u"y", 100, 4096);
  t.File(t.root, u"big", 500, 8192, 45001.0, 0x21);
  t.File(t.root, u"small", 5, 4096, 44000.0, 0x01);
  t.File(t.root, u"same", 5, 4096, 44000.0, 0x01);
  t.Finish();
  FolderTreeModel model;
  model.LoadRoots({t.root});
  // The loop also tries the index just past kTreeColumnCount, which must reverse exactly too.
  for (int column = 0; column < kTreeColumnCount + 1; ++column) {
    model.SetSort({column, false});
    std::vector<std::string> ascending = RootChildren(model);
    model.SetSort({column, true});
    std::vector<std::string> descending = RootChildren(model);
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(ascending, descending) << "column " << column;
  }
  // "Docs" comes before "docs" by code units, so after it in descending order.
  model.SetSort({kColSize, true});
  // big's 500 leads. docs/Docs tie at 100 and small/same tie at 5, and descending reverses the
  // ascending name tie-break.
  EXPECT_EQ(RootChildren(model),
            (std::vector<std::string>{"big", "docs", "Docs", "small", "same"}));
  model.SetSort({kColAllocated, true});
  // By allocation, big has 8192 and the four others tie at 4096. Reversed name order gives small,
  // same, docs, Docs.
  EXPECT_EQ(RootChildren(model),
            (std::vector<std::string>{"big", "small", "same", "docs", "Docs"}));
  model.SetSort({kColAttributes, false});
  // The 0x01 files come first and big's 0x21 comes last, with the folders between them.
  EXPECT_EQ(RootChildren(model),
            (std::vector<std::string>{"same", "small", "Docs", "docs", "big"}));
  model.SetSort({kColFiles, true});
  // Both folders hold one file; descending by count puts docs before Docs.
  EXPECT_EQ(RootChildren(model).front(), "docs");
}

// The change columns sort by the signed change; a file-group entry by the change of its
// folder's own files (those gone included); without a comparison every change counts as 0.
TEST(FolderTreeModel, ChangeColumnsSortBySignedChange) {
  RecordTree before(u"/r"), now(u"/r");
  before.File(before.Folder(before.root, u"shrunk"), u"f", 900, 4096);
  before.File(before.Folder(before.root, u"grown"), u"f", 10, 4096);
  before.Folder(before.root, u"same");
  // The four unchanged own files of the root make a group entry. gone exists only in the earlier
  // scan.
  for (auto name : {u"a", u"b", u"c", u"d"}) before.File(before.root, name, 100, 4096);
  before.File(before.root, u"gone", 400, 4096);
  before.Finish();
  now.File(now.Folder(now.root, u"shrunk"), u"f", 100, 4096);
  now.File(now.Folder(now.root, u"grown"), u"f", 300, 8192);
  now.Folder(now.root, u"same");
  for (auto name : {u"a", u"b", u"c", u"d"}) now.File(now.root, name, 100, 4096);
  now.Finish();
  auto changes = std::make_shared<ScanComparison>();
  changes->Compare({&now.files}, {&before.files});

  FolderTreeModel model;
  model.LoadRoots({now.root});
  model.SetChanges(changes);
  // Allocation changes are grown +4096, shrunk and same 0, and the group -4096 for gone. File
  // changes are the group -1 and each folder 0.
  struct Case {
    int column;
    bool descending;
    std::vector<std::string> order;
  } cases[] = {
      // grown +290, same 0, own files -400 (gone), shrunk -800
      {kColSizeChange, true, {"grown", "same", "[group]/r", "shrunk"}},
      {kColSizeChange, false, {"shrunk", "[group]/r", "same", "grown"}},
      {kColAllocatedChange, true, {"grown", "shrunk", "same", "[group]/r"}},  // ties: by name
      {kColFilesChange, false, {"[group]/r", "grown", "same", "shrunk"}},
  };
  for (const Case& c : cases) {
    model.SetSort({c.column, c.descending});
    EXPECT_EQ(RootChildren(model), c.order) << c.column << (c.descending ? " desc" : " asc");
  }
  const TTreeNodeData group = model.Data(model.Child(model.TopLevel(0), 0));
  ASSERT_TRUE(group.IsFileGroup);
  // The group takes the change of its folder's own files, -400 from gone. Without a comparison
  // there is no value at all.
  EXPECT_EQ(NodeChange(group, changes.get())->size, -400);
  EXPECT_EQ(NodeChange(group, nullptr), std::nullopt);

  // A copy of the rules keeps the comparison for a worker after the model lets it go.
  TreeChildRules rules = model.ChildRules();
  model.SetChanges(nullptr);
  changes.reset();
  std::vector<TTreeNodeData> children;
  // The folder lookup hands each record back unchanged. The children still sort by the comparison
  // held in the copied rules.
  CollectTreeChildren(
      rules, model.Data(model.TopLevel(0)), [](PMFT_RECORD folder) { return folder; }, children);
  ASSERT_EQ(children.size(), 4u);
  EXPECT_EQ(Name(children.front()), "[group]/r");  // ascending by files: -1 first
}

TEST(FolderTreeModel, HeaderClicksAndHeadlessOrders) {
  TreeSort initial;
  // A default TreeSort is allocation descending.
  EXPECT_EQ(initial, (TreeSort{kColAllocated, true}));
  // Size starts descending, while Folder and Attributes start ascending. A click on the current
  // column flips it.
  EXPECT_EQ(HeaderClickSort(initial, kColSize), (TreeSort{kColSize, true}));
  EXPECT_EQ(HeaderClickSort({kColSize, true}, kColSize), (TreeSort{kColSize, false}));
  EXPECT_EQ(HeaderClickSort(initial, kColFolder), (TreeSort{kColFolder, false}));
  EXPECT_EQ(HeaderClickSort(initial, kColAttributes), (TreeSort{kColAttributes, false}));

  struct Case {
    bool given;
    int32_t sortby;
    TreeSort order;
    TreeSort header;
  } cases[] = {
      {false, 0, {kColFolder, false}, {kColAllocated, true}},
      {true, 0, {kColFolder, false}, {kColFolder, false}},
      {true, 1, {kColSize, true}, {kColSize, true}},
      {true, 2, {kColAllocated, true}, {kColAllocated, true}},
      {true, 3, {kColModified, true}, {kColModified, true}},
      {true, 7, {kColFolder, false}, {kColAllocated, true}},
  };
  // Without a given order the tree sorts by folder name while the header shows allocation
  // descending. Codes 1 to 3 sort by size, allocation or date descending. Code 7 gives the same
  // result as no given order.
  for (const Case& c : cases) {
    HeadlessTreeOrder o = HeadlessTreeOrderFor(c.given, c.sortby);
    EXPECT_EQ(o.order, c.order) << c.sortby;
    EXPECT_EQ(o.header, c.header) << c.sortby;
  }
}

TEST(FolderTreeModel, FilteredFolderDisappearsWithItsSubtree) {
  RecordTree t(u"C:");
  PMFT_RECORD keep = t.Folder(t.root, u"keep");
  t.File(keep, u"k.txt", 1);
  PMFT_RECORD gone = t.Folder(t.root, u"gone");
  PMFT_RECORD below = t.Folder(gone, u"below");
  t.File(below, u"b.txt", 1);
  t.Finish();
  // Marked after aggregation, as the lists of an ignorefilter aggregation would still hold it.
  gone->Filtered = true;
  FolderTreeModel model;
  model.LoadRoots({t.root});
  model.SetSort({kColFolder, false});
  // gone and everything below it drop out of the walk, though its Children lists were built before
  // the marking.
  EXPECT_EQ(WalkNames(model, false), (std::vector<std::string>{"0:C:", "1:keep", "2:k.txt"}));
}

// C: / a / b holding five files (so a file-group entry) and a / z, loaded in name order.
struct GroupedTree {
  GroupedTree() {
    PMFT_RECORD a = t.Folder(t.root, u"a");
    PMFT_RECORD b = t.Folder(a, u"b");
    for (auto name : {u"1", u"2", u"3", u"4", u"5"}) t.File(b, name, 1);
    t.File(a, u"z", 1);
    t.Finish();
    // Only loading and sorting happen here; no children are built yet.
    model.LoadRoots({t.root});
    model.SetSort({kColFolder, false});
  }
  RecordTree t{u"C:"};
  FolderTreeModel model;
};

TEST(FolderTreeModel, ChildrenAreBuiltOnDemandAndWalksBuildNothing) {
  GroupedTree grouped;
  FolderTreeModel& model = grouped.model;
  EXPECT_EQ(model.NodeCount(), 1u);
  // The walk reaches every record without adding nodes. b's group entry sits at level 3 and its
  // files at level 4.
  std::vector<std::string> unbuilt = WalkNames(model, false);
  EXPECT_EQ(model.NodeCount(), 1u);
  EXPECT_EQ(unbuilt, (std::vector<std::string>{"0:C:", "1:a", "2:b", "3:[group]b", "4:1", "4:2",
                                               "4:3", "4:4", "4:5", "2:z"}));
  EXPECT_TRUE(model.HasChildren(model.TopLevel(0)));

  // Build part of the tree; the walk reads built and unbuilt parts alike.
  TreeNodeId root = model.TopLevel(0);
  TreeNodeId node_a = model.Child(root, 0);
  model.ChildCount(node_a);
  // Child(root, 0) built a, and ChildCount(node_a) built b and z: four nodes with the root.
  EXPECT_EQ(model.NodeCount(), 4u);
  EXPECT_EQ(WalkNames(model, false), unbuilt);
  EXPECT_EQ(WalkNames(model, true), (std::vector<std::string>{"0:C:", "1:a", "2:b", "3:1", "3:2",
                                                              "3:3", "3:4", "3:5", "2:z"}));
  // Re-sorting keeps ids and reorders built children.
  model.SetSort({kColFolder, true});
  EXPECT_EQ(Name(model.Data(model.Child(node_a, 0))), "z");
  EXPECT_EQ(model.Row(node_a), 0u);
}

// An export walks a clone on a worker while the view builds and re-sorts its own tree.
TEST(FolderTreeModel, ACloneKeepsTheBuiltTreeAndOwnsItsGroupRecords) {
  GroupedTree grouped;
  FolderTreeModel& model = grouped.model;
  const TreeNodeId node_a = model.Child(model.TopLevel(0), 0);
  const TreeNodeId node_b = model.Child(node_a, 0);
  const TreeNodeId group = model.Child(node_b, 0);
  ASSERT_TRUE(model.IsFileGroup(group));
  const std::vector<std::string> walked = WalkNames(model, false);

  std::unique_ptr<FolderTreeModel> clone = model.Clone();
  EXPECT_EQ(clone->NodeCount(), model.NodeCount());
  EXPECT_EQ(WalkNames(*clone, false), walked);
  EXPECT_EQ(clone->Record(node_a), model.Record(node_a)) << "the same records";
  // Each model makes its own group records. The clone's is a different record, and the original
  // does not know it as a group record.
  EXPECT_NE(clone->Record(group), model.Record(group)) << "a group record of its own";
  EXPECT_TRUE(clone->IsGroupRecord(clone->Record(group)));
  EXPECT_FALSE(clone->IsGroupRecord(model.Record(group)));

  // The original builds everything and reverses its order: the clone is as it was.
  model.ChildCount(group);
  model.SetSort({kColFolder, true});
  model.Clear();
  // The five nodes are the root, a, b, the group and z. Building the group's files in the original
  // added none of them to the clone.
  EXPECT_EQ(clone->NodeCount(), 5u);
  EXPECT_EQ(WalkNames(*clone, false), walked);
  EXPECT_EQ(Name(clone->Data(group)), "[group]b");
}

TEST(FolderTreeModel, BuiltNodesSurviveRecomputationAndKeepDeletedRecords) {
  RecordTree t(u"C:");
  PMFT_RECORD f = t.Folder(t.root, u"f");
  PMFT_RECORD x = t.File(f, u"x", 10, 4096);
  t.File(f, u"y", 20, 4096);
  t.Finish();
  FolderTreeModel model;
  model.LoadRoots({t.root});
  model.SetSort({kColFolder, false});
  TreeNodeId node_f = model.Child(model.TopLevel(0), 0);
  ASSERT_EQ(model.ChildCount(node_f), 2u);

  // A deletion: the record is marked and sizes recomputed, which rebuilds the Children lists
  // without it. The view still shows it (struck out) until the next load.
  x->Deleted = true;
  t.files.CalculateDirSizes(true, false, false, false, false);
  EXPECT_EQ(f->Children->size(), 1u);
  EXPECT_EQ(model.ChildCount(node_f), 2u);
  EXPECT_EQ(WalkNames(model, false), (std::vector<std::string>{"0:C:", "1:f", "2:x", "2:y"}));
  // After the recomputation x counts for nothing, so its share is 0 and y's is 100.
  EXPECT_EQ(model.PercentOfParent(model.Child(node_f, 0), false), 0.0);
  EXPECT_EQ(model.PercentOfParent(model.Child(node_f, 1), false), 100.0);
  EXPECT_EQ(model.PercentOfParent(model.TopLevel(0), false), 100.0);
}

TEST(FolderTreeModel, GroupRecordsFollowRecomputedTotalsAndPercentUsesOwnFiles) {
  RecordTree t(u"C:");
  PMFT_RECORD sub = t.Folder(t.root, u"sub");
  t.File(sub, u"s", 600, 8192);
  PMFT_RECORD files[4];
  for (int i = 0; i < 4; ++i) {
    files[i] = t.File(t.root, std::u16string(1, static_cast<char16_t>(u'a' + i)), 100, 4096);
  }
  t.Finish();
  FolderTreeModel model;
  model.LoadRoots({t.root});
  model.SetSort({kColSize, true});
  TreeNodeId root = model.TopLevel(0);
  ASSERT_EQ(model.ChildCount(root), 2u);
  TreeNodeId node_sub = model.Child(root, 0);
  TreeNodeId group = model.Child(root, 1);
  // sub's 600 of 1000 is 60%, and the group's 400 is 40%. Each own file is 100 of the group's 400,
  // or 25%.
  EXPECT_DOUBLE_EQ(model.PercentOfParent(node_sub, false), 60.0);
  EXPECT_DOUBLE_EQ(model.PercentOfParent(group, false), 40.0);
  // Below the entry the share is of the folder's own files.
  EXPECT_DOUBLE_EQ(model.PercentOfParent(model.Child(group, 0), false), 25.0);
  EXPECT_DOUBLE_EQ(model.PercentOfParent(model.Child(group, 0), true), 25.0);

  files[0]->FileSize = 1000;
  t.files.CalculateDirSizes(true, false, false, false, false);
  // RefreshGroupRecords brings the group record to the recomputed totals: 1000 + 100 × 3 = 1300.
  model.RefreshGroupRecords();
  EXPECT_EQ(model.Data(group).Record->SubFoldersTotSize(), 1300u);
}

// A removed folder's file-group entry is shown removed too, whether its group record was
// made before the marking (and refreshed with the sizes) or after it.
TEST(FolderTreeModel, GroupRecordOfADeletedFolderIsDeleted) {
  RecordTree t(u"/r");
  PMFT_RECORD d = t.Folder(t.root, u"d");
  for (auto name : {u"f1", u"f2", u"f3", u"f4"}) t.File(d, name, 10);
  t.Folder(d, u"sub");
  t.Finish();
  FolderTreeModel model;
  model.LoadRoots({t.root});
  model.SetSort({kColFolder, false});
  TreeNodeId node_d = model.Child(model.TopLevel(0), 0);
  ASSERT_EQ(model.ChildCount(node_d), 2u);
  TreeNodeId group = model.Child(node_d, 1);
  ASSERT_TRUE(model.IsFileGroup(group));
  EXPECT_FALSE(model.Record(group)->Deleted);

  std::vector<PMFT_RECORD> deleted;
  MarkDeletedSubtree(d, deleted);
  // A model loaded after the marking makes its group record already deleted.
  FolderTreeModel later;
  later.LoadRoots({t.root});
  later.SetSort({kColFolder, false});
  TreeNodeId later_d = later.Child(later.TopLevel(0), 0);
  ASSERT_EQ(later.ChildCount(later_d), 2u);
  EXPECT_TRUE(later.Record(later.Child(later_d, 1))->Deleted);

  t.files.CalculateDirSizes(true, false, false, false, false);
  model.RefreshGroupRecords();
  // The earlier model's group record shows the deletion once sizes are recomputed and the records
  // refreshed. It then counts for 0%.
  EXPECT_TRUE(model.Record(group)->Deleted);
  EXPECT_EQ(model.PercentOfParent(group, false), 0.0);
}

// The deferred sort: long child lists keep their order until the caller applies the order
// of their snapshot keys, which must equal what SetSort gives for every column.
TEST(FolderTreeModel, DeferredSortOfSnapshotKeysMatchesSetSort) {
  RecordTree t(u"/");
  PMFT_RECORD big = t.Folder(t.root, u"big");
  PMFT_RECORD small = t.Folder(t.root, u"small");
  t.File(small, u"s1", 1);
  t.File(small, u"s2", 2);
  for (int i = 0; i < 40; ++i) {
    // Repeating sizes, dates and attributes, and names equal after folding, so ties count.
    std::u16string name =
        (i % 2 ? u"N" : u"n") + std::u16string(1, static_cast<char16_t>(u'a' + i % 13));
    t.File(big, name, static_cast<uint64_t>(i % 7), static_cast<uint64_t>(i % 5) * 4096,
           44000.0 + i % 3, i % 4 ? 0x20 : 0x21);
  }
  t.Folder(big, u"sub");
  t.Finish();

  // Every node in pre-order, building all of them.
  auto dump = [](FolderTreeModel& model) {
    std::vector<std::string> out;
    std::vector<TreeNodeId> stack{model.TopLevel(0)};
    while (!stack.empty()) {
      TreeNodeId id = stack.back();
      stack.pop_back();
      out.push_back(Name(model.Data(id)));
      // Children are pushed in reverse so they pop in order, giving a pre-order. Each ChildCount
      // builds that node's children.
      for (size_t i = model.ChildCount(id); i-- > 0;) stack.push_back(model.Child(id, i));
    }
    return out;
  };
  for (int column = 0; column < kTreeColumnCount; ++column) {
    for (bool descending : {false, true}) {
      FolderTreeModel expected;
      expected.LoadRoots({t.root});
      expected.SetSort({column, descending});
      FolderTreeModel deferred;
      deferred.LoadRoots({t.root});
      // Everything is built first, so SetSortDeferred has existing child lists to hold back.
      dump(deferred);
      std::vector<TreeNodeId> pending;
      // Lists longer than 3 keep their current order and are returned in pending.
      deferred.SetSortDeferred({column, descending}, 3, pending);
      // Only the file-group entry of "big" has more than 3 children.
      ASSERT_EQ(pending.size(), 1u);
      ASSERT_TRUE(deferred.Data(pending[0]).IsFileGroup);
      std::vector<TreeSortKey> keys;
      deferred.SnapshotChildKeys(pending[0], keys);
      // The caller sorts the snapshot ascending and reverses it for descending. The result must
      // match SetSort, whose descending order is the exact reverse.
      std::sort(keys.begin(), keys.end(),
                [](const auto& a, const auto& b) { return CompareSortKeys(a, b) < 0; });
      if (descending) std::reverse(keys.begin(), keys.end());
      std::vector<TreeNodeId> order;
      for (const TreeSortKey& k : keys) order.push_back(k.id);
      ASSERT_TRUE(deferred.ApplyChildOrder(pending[0], order));
      EXPECT_EQ(dump(deferred), dump(expected)) << "column " << column << " " << descending;
    }
  }
}

// The name-order numbering only speeds up ties; a numbering that disagrees with the names
// (never made, or stale) still gives the order of the full comparison.
TEST(FolderTreeModel, SortedKeysFollowTheNamesWhateverTheNumbering) {
  RecordTree t(u"/");
  std::vector<PMFT_RECORD> files;
  for (const char16_t* name : {u"delta", u"Alpha", u"charlie", u"bravo", u"alpha", u"echo"}) {
    files.push_back(t.File(t.root, name, 7));  // one size: every pair is a tie
  }
  t.File(t.root, u"big", 100);
  t.Finish();
  const std::vector<std::string> by_name = {"Alpha", "alpha", "bravo", "charlie",
                                            "delta", "echo",  "big"};
  struct Numbering {
    const char* what;
    std::function<int32_t(size_t)> index;
  } numberings[] = {
      {"name walk", nullptr},
      {"none", [](size_t) { return 0; }},
      {"reversed", [](size_t i) { return static_cast<int32_t>(100 - i); }},
  };
  for (const Numbering& n : numberings) {
    if (n.index) {
      // The name walk case keeps the numbering from Finish. The others overwrite SortNameIndex
      // with 0 for every file, or with numbers that fall as the names are added.
      for (size_t i = 0; i < files.size(); ++i) files[i]->SortNameIndex = n.index(i);
    }
    for (bool descending : {false, true}) {
      std::vector<TreeSortKey> keys;
      for (PMFT_RECORD r : *t.root->Children) {
        // Keys are by size: the six 7-byte files tie, so only their names decide, and big's 100
        // puts it last when ascending.
        keys.push_back(MakeTreeSortKey({false, 2, 0, t.root, r}, kColSize, 0));
      }
      SortTreeSortKeys(keys, descending);
      std::vector<std::string> names;
      for (const TreeSortKey& k : keys)
        names.push_back(Name({false, 2, 0, t.root, const_cast<PMFT_RECORD>(k.record)}));
      std::vector<std::string> expected = by_name;
      if (descending) std::reverse(expected.begin(), expected.end());
      EXPECT_EQ(names, expected) << n.what << " " << descending;
    }
  }
  std::atomic<bool> cancel{true};
  std::vector<TreeSortKey> keys(2);
  // With cancel already set, the sort throws TreeSortCancelled instead of returning.
  EXPECT_THROW(SortTreeSortKeys(keys, false, &cancel), TreeSortCancelled);
}

// Built nodes keep only their record and place; the data a walk or Data gives them must be
// what the records give an unbuilt tree (depths around file-group entries, their dates).
TEST(FolderTreeModel, BuiltNodesGiveTheDataOfTheRecords) {
  RecordTree t(u"C:");
  PMFT_RECORD a = t.Folder(t.root, u"a", 44000.0);
  PMFT_RECORD b = t.Folder(a, u"b", 44001.0);
  for (int i = 0; i < 5; ++i) t.File(b, std::u16string(1, u'1' + i), 1, 0, 44100.0 + i);
  t.File(a, u"z", 1, 0, 44200.0);
  t.Finish();
  auto walk = [](FolderTreeModel& model, bool transparent) {
    std::vector<std::string> out;
    model.WalkAll(WalkOptions{transparent}, [&](const TreeWalkItem& item) {
      const TTreeNodeData& d = *item.node;
      out.push_back(Name(d) + " depth " + std::to_string(d.Depth) + " date " +
                    std::to_string(d.NodeDate) + " parent " +
                    (d.ParentRecord ? Name({false, 0, 0, nullptr, d.ParentRecord}) : "-"));
      // Items from unbuilt parts carry kNoTreeNode. A built node must give the same data through
      // Data as the walk does.
      if (item.id != kNoTreeNode) {
        const TTreeNodeData built = model.Data(item.id);
        EXPECT_EQ(built.Depth, d.Depth) << Name(d);
        EXPECT_EQ(built.NodeDate, d.NodeDate) << Name(d);
        EXPECT_EQ(built.ParentRecord, d.ParentRecord) << Name(d);
        EXPECT_EQ(built.Record, d.Record) << Name(d);
      }
      return WalkStep::kContinue;
    });
    return out;
  };
  for (bool transparent : {false, true}) {
    FolderTreeModel unbuilt;
    unbuilt.LoadRoots({t.root});
    FolderTreeModel built;
    built.LoadRoots({t.root});
    // Asking every node for its child count builds the whole tree.
    std::vector<TreeNodeId> stack{built.TopLevel(0)};
    while (!stack.empty()) {
      TreeNodeId id = stack.back();
      stack.pop_back();
      for (size_t i = 0; i < built.ChildCount(id); ++i) stack.push_back(built.Child(id, i));
    }
    const std::vector<std::string> expected = walk(unbuilt, transparent);
    // Walking builds nothing, so unbuilt still holds only its root.
    EXPECT_EQ(unbuilt.NodeCount(), 1u);
    EXPECT_EQ(walk(built, transparent), expected) << transparent;
  }
}

TEST(FolderTreeModel, DeferredBuildLeavesOnlyLongListsInRecordOrder) {
  RecordTree t(u"/");
  PMFT_RECORD few = t.Folder(t.root, u"few");
  PMFT_RECORD many = t.Folder(t.root, u"many");
  for (int i = 0; i < 3; ++i) t.File(few, std::u16string(1, u'a' + i), 10 + i);
  for (int i = 0; i < 6; ++i) t.File(many, std::u16string(1, u'a' + i), 10 + i);
  t.Finish();
  FolderTreeModel model;
  model.SetFileGroupsEnabled(false);
  model.LoadRoots({t.root});
  model.SetSort({kColSize, true});
  TreeNodeId root = model.TopLevel(0);
  auto names = [&](TreeNodeId parent) {
    std::string out;
    for (size_t i = 0; i < model.ChildCount(parent); ++i) {
      out += Name(model.Data(model.Child(parent, i)));
      EXPECT_EQ(model.Row(model.Child(parent, i)), i);
    }
    return out;
  };
  ASSERT_EQ(names(root), "manyfew");
  const TreeNodeId node_few = model.Child(root, 1);
  const TreeNodeId node_many = model.Child(root, 0);
  // few's 3 children do not exceed the limit 4. They are built sorted by size descending (c, b, a)
  // and false is returned.
  EXPECT_FALSE(model.BuildChildrenDeferred(node_few, 4));
  EXPECT_EQ(names(node_few), "cba");
  // many's 6 children exceed 4. They are built in record order and true is returned so the caller
  // can sort them.
  EXPECT_TRUE(model.BuildChildrenDeferred(node_many, 4));
  EXPECT_EQ(names(node_many), "abcdef");
  EXPECT_FALSE(model.BuildChildrenDeferred(node_many, 4));  // built already
}

TEST(FolderTreeModel, ApplyChildOrderTakesOnlyAPermutationOfTheChildren) {
  RecordTree t(u"/");
  PMFT_RECORD f = t.Folder(t.root, u"f");
  t.File(f, u"x", 1);
  t.File(f, u"y", 2);
  t.Finish();
  FolderTreeModel model;
  model.LoadRoots({t.root});
  TreeNodeId root = model.TopLevel(0);
  TreeNodeId node_f = model.Child(root, 0);
  TreeNodeId x = model.Child(node_f, 0);
  TreeNodeId y = model.Child(node_f, 1);
  // The order is refused for too few ids, a repeated id, a node that is not a child, or an unknown
  // id. Each refusal leaves the order as it was.
  EXPECT_FALSE(model.ApplyChildOrder(node_f, {x}));
  EXPECT_FALSE(model.ApplyChildOrder(node_f, {x, x}));
  EXPECT_FALSE(model.ApplyChildOrder(node_f, {x, node_f}));
  EXPECT_FALSE(model.ApplyChildOrder(node_f, {x, 999}));
  EXPECT_EQ(model.Child(node_f, 0), x);
  EXPECT_TRUE(model.ApplyChildOrder(node_f, {y, x}));
  EXPECT_EQ(model.Child(node_f, 0), y);
  EXPECT_EQ(model.Row(x), 1u);
}

TEST(FolderTreeModel, LoadStopsAtASourceWithoutRoot) {
  RecordTree good(u"C:");
  good.Finish();
  // A default TNTFS_FILES has no root set.
  TNTFS_FILES empty;
  FolderTreeModel model;
  std::string error;
  // Load stops at the second source and sets the error text. Only the first source's top-level
  // node remains, and the third source is never read.
  EXPECT_FALSE(model.Load({&good.files, &empty, &good.files}, &error));
  EXPECT_EQ(error, "未找到 MFT 根!");
  EXPECT_EQ(model.TopLevelCount(), 1u);
  // The same model loads again once every source has a root.
  EXPECT_TRUE(model.Load({&good.files}, &error));
}

}  // namespace
}  // namespace quarvel
