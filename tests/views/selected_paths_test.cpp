/*
 * Checks how selected view rows become path entries. CollectSelectedPaths turns SelectedItem rows
 * into SelectedEntry values according to SelectOptions, and CollectTreeSelection does the same for
 * nodes of a FolderTreeModel. FolderAndNames, SplitFolderAndName and GroupPathsByFolder then split
 * paths into folders and names. The Tree fixture builds a small record tree with RecordTree, marks
 * one file deleted after Finish, and makes a group record for folder b. Each test builds a fresh
 * Tree, so records marked deleted in one test do not reach another.
 */
#include "core/views/selected_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/record_tree.h"

namespace quarvel {
namespace {

using testing::RecordTree;

std::string Utf8(std::u16string_view text) {
  std::string out;
  // Only the low byte of each code unit is kept. This is enough because every path in these tests
  // is ASCII.
  for (char16_t c : text) out.push_back(static_cast<char>(c));
  return out;
}

std::vector<std::string> Paths(const std::vector<SelectedEntry>& entries) {
  std::vector<std::string> out;
  for (const SelectedEntry& e : entries) out.push_back(Utf8(e.path));
  return out;
}

// /r: a (two files), b (four files, shown through a file-group entry, and a subfolder),
// a file at the top and one that was deleted.
struct Tree {
  Tree() : t(u"/r") {
    a = t.Folder(t.root, u"a");
    a1 = t.File(a, u"a1.txt", 1);
    a2 = t.File(a, u"a2.txt", 1);
    b = t.Folder(t.root, u"b");
    // b's files are b1..b4 with sizes 10, 20, 30 and 40, so b4 is the largest and b1 the smallest.
    for (int i = 1; i <= 4; ++i) {
      b_files.push_back(
          t.File(b, u"b" + std::u16string(1, static_cast<char16_t>(u'0' + i)), 10u * i));
    }
    sub = t.Folder(b, u"sub");
    deep = t.File(sub, u"deep.bin", 1);
    top = t.File(t.root, u"top.iso", 1);
    gone = t.File(t.root, u"gone.txt", 1);
    t.Finish();
    // Deleted is set only after Finish, and the group record is made from b once the tree is
    // complete.
    gone->Deleted = true;
    group = NewGroupRecord(*b);
  }
  RecordTree t;
  GroupRecordPtr group;  // the group record of b's file-group entry
  PMFT_RECORD a, a1, a2, b, sub, deep, top, gone;
  std::vector<PMFT_RECORD> b_files;

  // The selected rows in view order: a, its files, b, b/sub/deep.bin, b's file-group entry,
  // one file in it, top.iso, gone.txt.
  std::vector<SelectedItem> Items() {
    // The group row carries the file-group flag and b as its folder. Depending on the options, it
    // stands for b's files or for b itself.
    return {{a}, {a1}, {a2}, {b}, {deep}, {group.get(), true, b}, {b_files[1]}, {top}, {gone}};
  }
};

// With no options the group row expands to all four files of b, so b2 appears twice: once from the
// group and once as its own row. Deleted gone.txt is left out. The option fields are, in order,
// skip nested, parent folders and group entries. Skip nested drops rows inside an already kept
// folder. Parent folders replaces each file by its folder, and the expected list keeps a single
// /r/a for three rows yet lists /r/b again after /r/b/sub.
TEST(CollectSelectedPaths, OptionsDecideWhatEachRowStandsFor) {
  struct Case {
    const char* name;
    SelectOptions options;
    std::vector<std::string> paths;
  } cases[] = {
      {"no options",
       {},
       {"/r/a", "/r/a/a1.txt", "/r/a/a2.txt", "/r/b", "/r/b/sub/deep.bin", "/r/b/b1", "/r/b/b2",
        "/r/b/b3", "/r/b/b4", "/r/b/b2", "/r/top.iso"}},
      {"skip nested", {true, false, false}, {"/r/a", "/r/b", "/r/top.iso"}},
      {"parent folders", {false, true, false}, {"/r/a", "/r/b", "/r/b/sub", "/r/b", "/r"}},
      {"parent folders, skip nested", {true, true, false}, {"/r/a", "/r/b", "/r"}},
      {"group entries",
       {false, false, true},
       {"/r/a", "/r/a/a1.txt", "/r/a/a2.txt", "/r/b", "/r/b/sub/deep.bin", "/r/b", "/r/b/b2",
        "/r/top.iso"}},
      {"group entries, skip nested", {true, false, true}, {"/r/a", "/r/b", "/r/top.iso"}},
  };
  for (const Case& c : cases) {
    Tree tree;
    EXPECT_EQ(Paths(CollectSelectedPaths(tree.Items(), c.options)), c.paths) << c.name;
  }
}

TEST(CollectSelectedPaths, EntriesNameTheirRecordsAndItems) {
  Tree tree;
  const std::vector<SelectedItem> items = tree.Items();
  // Parent folders: a file's entry is its folder; the group entry's is its folder.
  std::vector<SelectedEntry> folders = CollectSelectedPaths(items, {false, true, false});
  ASSERT_EQ(folders.size(), 5u);
  EXPECT_EQ(folders[2].record, tree.sub);
  EXPECT_TRUE(folders[2].is_folder);
  EXPECT_EQ(folders[2].item, 4u);
  EXPECT_EQ(folders[3].record, tree.b);
  EXPECT_FALSE(folders[3].is_file_group);
  // Group entries collected as themselves.
  std::vector<SelectedEntry> groups = CollectSelectedPaths(items, {false, false, true});
  EXPECT_EQ(groups[5].record, tree.b);
  EXPECT_TRUE(groups[5].is_file_group);
  EXPECT_EQ(groups[5].item, 5u);
  EXPECT_FALSE(groups[6].is_folder);
}

// The callback receives the group row's index and returns the files in view order, here b4 first.
// The result follows that order and drops b3. Once b is deleted, the result is empty even though
// the callback still returns files.
TEST(CollectSelectedPaths, AFileGroupEntryStandsForItsFilesInTheViewsOrderWithoutDeletedOnes) {
  Tree tree;
  tree.b_files[2]->Deleted = true;
  const std::vector<SelectedItem> items = {{tree.group.get(), true, tree.b}};
  // The view's order: largest first.
  auto by_size = [&](size_t item, std::vector<PMFT_RECORD>& files) {
    EXPECT_EQ(item, 0u);
    files.assign(tree.b_files.rbegin(), tree.b_files.rend());
  };
  EXPECT_EQ(Paths(CollectSelectedPaths(items, {}, by_size)),
            (std::vector<std::string>{"/r/b/b4", "/r/b/b2", "/r/b/b1"}));
  // A deleted folder takes its file-group entry with it.
  tree.b->Deleted = true;
  EXPECT_TRUE(CollectSelectedPaths(items, {}, by_size).empty());
}

TEST(CollectTreeSelection, PutsNodesInViewOrderAndReadsGroupFilesWithoutBuildingThem) {
  Tree tree;
  FolderTreeModel model;
  model.LoadRoots({tree.t.root});
  // The expected order below lists b (101 bytes) before a (2) and top.iso (1), and b's files from
  // b4 to b1, so the view is largest first.
  model.SetSort({kColSize, true});
  const TreeNodeId root = model.TopLevel(0);
  std::vector<TreeNodeId> ids;
  for (size_t row = 0; row < model.ChildCount(root); ++row) ids.push_back(model.Child(root, row));
  TreeNodeId b = kNoTreeNode;
  for (TreeNodeId id : ids) {
    if (model.Record(id) == tree.b) b = id;
  }
  ASSERT_NE(b, kNoTreeNode);
  TreeNodeId group = kNoTreeNode;
  for (size_t row = 0; row < model.ChildCount(b); ++row) {
    if (model.IsFileGroup(model.Child(b, row))) group = model.Child(b, row);
  }
  ASSERT_NE(group, kNoTreeNode);
  // The count is saved so the test can show that collecting the group's files creates no new
  // nodes.
  const size_t built = model.NodeCount();

  // The group first, then everything at the top, reversed: the view's order comes back.
  std::vector<SelectedEntry> entries =
      CollectTreeSelection(model, {group, ids[3], ids[2], ids[1], ids[0], group}, {});
  EXPECT_EQ(Paths(entries), (std::vector<std::string>{"/r/b", "/r/b/b4", "/r/b/b3", "/r/b/b2",
                                                      "/r/b/b1", "/r/a", "/r/top.iso"}));
  EXPECT_EQ(model.NodeCount(), built);
  EXPECT_EQ(entries[0].node, b);
  EXPECT_EQ(entries[1].node, group);
}

// The folder is the parent of the last entry: a1 followed by top.iso gives /r. Names are the last
// part of each path, and a deleted record yields no name. A root has an empty folder and is named
// by its whole path, so a drive root reads "C:\\".
TEST(FolderAndNames, NamesOfTheRecordsAndTheFolderOfTheLast) {
  Tree tree;
  RecordTree home(u"/home/ann");
  RecordTree slash(u"/");
  RecordTree drive(u"C:");
  RecordTree top(u"/home");
  auto entry = [](PMFT_RECORD r) { return SelectedEntry{GetRecordPath(r), r}; };
  struct Case {
    std::vector<SelectedEntry> entries;
    std::string folder;
    std::vector<std::string> names;
  } cases[] = {
      {{entry(tree.a1), entry(tree.a2)}, "/r/a", {"a1.txt", "a2.txt"}},
      {{entry(tree.a1), entry(tree.top)}, "/r", {"a1.txt", "top.iso"}},
      {{entry(tree.gone), entry(tree.a1)}, "/r/a", {"a1.txt"}},
      {{entry(home.root)}, "/home", {"ann"}},
      {{entry(top.root)}, "/", {"home"}},
      {{entry(slash.root)}, "", {"/"}},
      {{entry(drive.root)}, "", {"C:\\"}},
      {{}, "", {}},
  };
  for (const Case& c : cases) {
    const FolderNames result = FolderAndNames(c.entries);
    std::vector<std::string> names;
    for (const auto& n : result.names) names.push_back(Utf8(n));
    EXPECT_EQ(Utf8(result.folder), c.folder);
    EXPECT_EQ(names, c.names) << c.folder;
  }
}

// A path with a drive or a leading "\\\\" splits at the last backslash, while one starting with
// "/" splits only at "/". A folder that would be left empty becomes its root, "/" or "C:\\". A
// root has an empty folder, and a path with no separator is all name.
TEST(SplitFolderAndName, SplitsAtTheLastSeparatorOfThePathsStyle) {
  struct Case {
    const char16_t* path;
    const char* folder;
    const char* name;
  } cases[] = {
      {u"/a/b", "/a", "b"},
      {u"/a", "/", "a"},
      {u"/", "", "/"},
      {u"C:\\x\\y", "C:\\x", "y"},
      {u"C:\\x", "C:\\", "x"},
      {u"C:\\", "", "C:\\"},
      {u"\\\\srv\\share\\f", "\\\\srv\\share", "f"},
      {u"plain", "", "plain"},
      {u"/a\\b/c", "/a\\b", "c"},  // a backslash is part of a Linux name
  };
  for (const Case& c : cases) {
    const FolderAndName split = SplitFolderAndName(c.path);
    EXPECT_EQ(Utf8(split.folder), c.folder) << Utf8(c.path);
    EXPECT_EQ(Utf8(split.name), c.name) << Utf8(c.path);
  }
}

// Groups keep the order in which each folder first appears. Folders are compared case-sensitively,
// so /r/A forms its own group.
TEST(GroupPathsByFolder, GroupsInOrderOfFirstAppearanceTellingCaseApart) {
  std::vector<SelectedEntry> entries;
  for (auto path : {u"/r/a/x", u"/r/b/y", u"/r/a/z", u"/r/A/w"}) entries.push_back({path});
  const std::vector<FolderNames> groups = GroupPathsByFolder(entries);
  std::vector<std::string> out;
  for (const FolderNames& g : groups) {
    std::string line = Utf8(g.folder) + ":";
    for (const auto& n : g.names) line += " " + Utf8(n);
    out.push_back(line);
  }
  EXPECT_EQ(out, (std::vector<std::string>{"/r/a: x z", "/r/b: y", "/r/A: w"}));
}

}  // namespace
}  // namespace quarvel
