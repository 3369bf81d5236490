#include "core/views/tree_select.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/record_tree.h"

namespace quarvel {
namespace {

using testing::RecordTree;

std::string Utf8Name(const TMFT_RECORD& r) {
  std::string out;
  for (char16_t c : r.Name()) out.push_back(static_cast<char>(c));
  return out;
}

// "parent/.../name" through the built nodes, so a wrong row shows as a wrong path.
std::string NodePath(const FolderTreeModel& model, TreeNodeId id) {
  std::string path = Utf8Name(*model.Data(id).Record);
  for (TreeNodeId p = model.Parent(id); p != kNoTreeNode; p = model.Parent(p)) {
    path = (model.Data(p).IsFileGroup ? "[group]" : Utf8Name(*model.Data(p).Record)) + "/" + path;
  }
  return path;
}

std::vector<std::string> Paths(const FolderTreeModel& model, const std::vector<TreeNodeId>& ids) {
  std::vector<std::string> out;
  for (TreeNodeId id : ids) out.push_back(NodePath(model, id));
  return out;
}

TEST(TreeSelect, FileHasExtension) {
  struct Case {
    std::u16string_view name, extension;
    bool match;
  } cases[] = {
      {u"a.JPG", u".jpg", true},
      {u"b.jpg", u".JPG", true},
      {u"archive.tar.gz", u".gz", true},
      {u"archive.tar.gz", u".tar.gz", false},
      {u"x.jpeg", u".jpg", false},
      {u"jpg", u".jpg", false},
      {u"README", u"", true},
      {u"dot.", u"", false},
      {u"dot.", u".", true},
      {u"long.abcdefghijklmnop", u"", false},  // grouped under "" in the table, not selected
      {u".bashrc", u".BASHRC", true},
      {u"\u00C9T\u00C9.\u00C9", u".\u00E9", true},  // Latin-1 letters fold like the table's keys
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileHasExtension(c.name, c.extension), c.match)
        << std::string(c.name.begin(), c.name.end()) << " / "
        << std::string(c.extension.begin(), c.extension.end());
  }
}

// Root with a folder of pictures (five files: a file-group entry), a folder holding
// nothing that matches, a nested folder and a file directly below the root.
class TreeSelectFixture : public ::testing::Test {
 protected:
  TreeSelectFixture() : t(u"/r") {
    PMFT_RECORD pics = t.Folder(t.root, u"pics");
    t.File(pics, u"a.JPG", 500);
    t.File(pics, u"b.jpg", 400);
    t.File(pics, u"c.png", 300);
    t.File(pics, u"d.jpeg", 200);
    t.File(pics, u"e.Jpg", 100);
    PMFT_RECORD docs = t.Folder(t.root, u"docs");
    PMFT_RECORD deep = t.Folder(docs, u"deep");
    t.File(deep, u"f.jpg", 50);
    t.File(docs, u"g.txt", 10);
    other = t.Folder(t.root, u"other");
    for (int i = 0; i < 6; ++i) t.File(other, u"n" + std::u16string(1, u'0' + i) + u".txt", 1);
    t.Folder(t.root, u"folder.jpg");
    t.File(t.root, u"top.jpg", 5);
    t.Finish();
    model.LoadRoots({t.root});
    model.SetSort({kColFolder, false});
  }

  RecordTree t;
  PMFT_RECORD other = nullptr;
  FolderTreeModel model;
};

TEST_F(TreeSelectFixture, SelectsEveryMatchingFileInTreeOrderBuildingOnlyTheirPaths) {
  const size_t before = model.NodeCount();
  std::vector<TreeNodeId> ids = SelectFilesWithExtension(model, u".jpg");
  EXPECT_EQ(Paths(model, ids), (std::vector<std::string>{
                                   "/r/docs/deep/f.jpg",
                                   "/r/pics/[group]/a.JPG",
                                   "/r/pics/[group]/b.jpg",
                                   "/r/pics/[group]/e.Jpg",
                                   "/r/top.jpg",
                               }));
  // Built: the root's children, those of docs, deep, pics and its group; "other" holds
  // only .txt files and stays unbuilt.
  const TreeNodeId root = model.TopLevel(0);
  TreeNodeId other_id = kNoTreeNode;
  for (size_t i = 0; i < model.ChildCount(root); ++i) {
    if (model.Data(model.Child(root, i)).Record == other) other_id = model.Child(root, i);
  }
  ASSERT_NE(other_id, kNoTreeNode);
  EXPECT_FALSE(model.ChildrenBuilt(other_id));
  EXPECT_EQ(model.NodeCount() - before,
            5u /*root*/ + 2u /*docs*/ + 1u /*deep*/ + 1u /*pics*/ + 5u /*group*/);
}

TEST_F(TreeSelectFixture, ReusesBuiltNodesAndFollowsTheCurrentSort) {
  // Build part of the tree first, in another order, then select.
  model.SetSort({kColSize, true});
  const TreeNodeId root = model.TopLevel(0);
  std::vector<TreeNodeId> built;
  for (size_t i = 0; i < model.ChildCount(root); ++i) built.push_back(model.Child(root, i));
  std::vector<TreeNodeId> ids = SelectFilesWithExtension(model, u".JPG");
  // Size descending: pics (1500) before docs (60), top.jpg (5); in the group a, b, e by size.
  EXPECT_EQ(Paths(model, ids), (std::vector<std::string>{
                                   "/r/pics/[group]/a.JPG",
                                   "/r/pics/[group]/b.jpg",
                                   "/r/pics/[group]/e.Jpg",
                                   "/r/docs/deep/f.jpg",
                                   "/r/top.jpg",
                               }));
  // top.jpg is one of the nodes built before.
  EXPECT_NE(std::find(built.begin(), built.end(), ids.back()), built.end());
}

TEST_F(TreeSelectFixture, NoMatchesAndOverlongExtensionsBuildNothing) {
  for (std::u16string_view ext :
       {std::u16string_view(u".gif"), std::u16string_view(u".abcdefghijklmnop")}) {
    const size_t before = model.NodeCount();
    EXPECT_TRUE(SelectFilesWithExtension(model, ext).empty());
    EXPECT_EQ(model.NodeCount(), before);
  }
}

TEST(TreeSelect, WalksEverySource) {
  RecordTree a(u"/a");
  a.File(a.root, u"x.iso", 1);
  a.Finish();
  RecordTree b(u"/b");
  PMFT_RECORD sub = b.Folder(b.root, u"sub");
  b.File(sub, u"y.ISO", 2);
  b.Finish();
  FolderTreeModel model;
  model.LoadRoots({a.root, b.root});
  model.SetSort({kColFolder, false});
  EXPECT_EQ(Paths(model, SelectFilesWithExtension(model, u".iso")),
            (std::vector<std::string>{"/a/x.iso", "/b/sub/y.ISO"}));
}

}  // namespace
}  // namespace quarvel
