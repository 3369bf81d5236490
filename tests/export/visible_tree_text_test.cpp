#include "core/export/visible_tree_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/i18n/translate.h"
#include "support/record_tree.h"

namespace quarvel {
namespace {

using testing::RecordTree;

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// One expected line: the size right-aligned in 20 characters, `blanks` of indentation.
std::string L(const std::string& size, int blanks, const std::string& label) {
  return std::string(20 - size.size(), ' ') + size + std::string(blanks, ' ') + label + "\n";
}

// /r: big (one 1.5 GB file), lots (a subfolder and 1,000 files), many (four files only),
// mixed (a subfolder and four files), small.txt; a second source /s.
struct Fixture {
  Fixture() : r(u"/r"), s(u"/s") {
    SetTranslationLanguage("/nonexistent", "en");
    big = r.Folder(r.root, u"big");
    disk = r.File(big, u"disk.img", 1610612736);
    lots = r.Folder(r.root, u"lots");
    r.File(r.Folder(lots, u"deeper"), u"d", 1);
    for (int i = 0; i < 1000; ++i) {
      std::u16string name = u"y";
      for (char c : std::to_string(10000 + i)) name.push_back(static_cast<char16_t>(c));
      r.File(lots, name, 1);
    }
    many = r.Folder(r.root, u"many");
    for (int i = 1; i <= 4; ++i) {
      m.push_back(r.File(many, u"m" + std::u16string(1, static_cast<char16_t>(u'0' + i)), i));
    }
    mixed = r.Folder(r.root, u"mixed");
    sub = r.Folder(mixed, u"sub");
    r.File(sub, u"s.txt", 5);
    for (int i = 1; i <= 4; ++i) {
      x.push_back(r.File(mixed, u"x" + std::u16string(1, static_cast<char16_t>(u'0' + i)), 100));
    }
    small = r.File(r.root, u"small.txt", 7);
    r.Finish();
    s.File(s.root, u"other", 1);
    s.Finish();
    model.LoadRoots({r.root, s.root});
  }

  void Sort(bool descending) { model.SetSort({kColFolder, descending}); }

  // The node of a record below the first root, building the nodes on the way.
  TreeNodeId Node(const TMFT_RECORD* record, bool group = false) {
    std::vector<const TMFT_RECORD*> chain;
    for (const TMFT_RECORD* p = record; p != nullptr; p = p->ParentMFTRec) chain.push_back(p);
    TreeNodeId node = kNoTreeNode;
    for (size_t row = 0; row < model.TopLevelCount(); ++row) {
      if (model.Record(model.TopLevel(row)) == chain.back()) node = model.TopLevel(row);
    }
    for (size_t i = chain.size() - 1; i-- > 0;) {
      TreeNodeId next = kNoTreeNode;
      for (size_t row = 0; row < model.ChildCount(node) && next == kNoTreeNode; ++row) {
        TreeNodeId child = model.Child(node, row);
        if (model.IsFileGroup(child)) {
          if (!chain[i]->IsDirectory()) {
            for (size_t k = 0; k < model.ChildCount(child); ++k) {
              if (model.Record(model.Child(child, k)) == chain[i]) next = model.Child(child, k);
            }
          }
        } else if (model.Record(child) == chain[i]) {
          next = child;
        }
      }
      node = next;
    }
    if (!group) return node;
    for (size_t row = 0; row < model.ChildCount(node); ++row) {
      if (model.IsFileGroup(model.Child(node, row))) return model.Child(node, row);
    }
    return kNoTreeNode;
  }

  // The view's expansion: these records' nodes (built as a view builds what it expands).
  IsExpandedFn Expanded(std::vector<const TMFT_RECORD*> records) {
    auto ids = std::make_shared<std::set<TreeNodeId>>();
    for (const TMFT_RECORD* record : records) {
      TreeNodeId id = Node(record);
      model.ChildCount(id);
      ids->insert(id);
    }
    return [ids](TreeNodeId id) { return ids->count(id) != 0; };
  }

  std::string Text(const std::vector<TreeNodeId>& selected, const IsExpandedFn& expanded) {
    return Narrow(VisibleTreeText(model, selected, expanded, SizeFormat{}));
  }

  RecordTree r;
  RecordTree s;
  FolderTreeModel model;
  PMFT_RECORD big, disk, lots, many, mixed, sub, small;
  std::vector<PMFT_RECORD> m, x;
};

TEST(VisibleTreeText, NothingSelectedWritesTheFirstSourcesVisibleTree) {
  Fixture f;
  f.Sort(false);
  const IsExpandedFn expanded = f.Expanded({f.r.root, f.lots, f.many, f.mixed});
  const std::string text = f.Text({}, expanded);
  // 1.5 GB: blanks up to 20 characters, then two levels for the scan root.
  EXPECT_EQ(text.substr(0, 27), "              1.5 GB    /r\n");
  EXPECT_EQ(text, L("1.5 GB", 4, "/r") + L("1.5 GB", 6, "/r/big") +  // collapsed: its own line only
                      L("1,001 Bytes", 6, "/r/lots") + L("1 Bytes", 8, "/r/lots/deeper") +
                      L("1,000 Bytes", 6, "[1,000 files in /r/lots]") +
                      // Files only: listed one per line instead of the group's line.
                      L("10 Bytes", 6, "/r/many") + L("1 Bytes", 10, "m1") +
                      L("2 Bytes", 10, "m2") + L("3 Bytes", 10, "m3") + L("4 Bytes", 10, "m4") +
                      L("405 Bytes", 6, "/r/mixed") + L("5 Bytes", 8, "/r/mixed/sub") +
                      L("400 Bytes", 6, "[4 files in /r/mixed]") + L("7 Bytes", 6, "small.txt"));
}

// Sorted by name descending, a file-group entry comes first among subfolders: its files take
// its place and the subfolders follow. Nothing selected gives the first top-level row's tree,
// in the view's order.
TEST(VisibleTreeText, AFileGroupEntryFirstAmongSubfoldersListsItsFilesThenTheSubfolders) {
  Fixture f;
  f.Sort(true);
  const IsExpandedFn expanded = f.Expanded({f.r.root, f.mixed});
  // /s is the first top-level row now; /r is selected.
  EXPECT_EQ(f.Text({}, expanded), L("1 Bytes", 4, "/s"));
  EXPECT_EQ(f.Text({f.Node(f.r.root)}, expanded),
            L("1.5 GB", 4, "/r") + L("7 Bytes", 6, "small.txt") + L("405 Bytes", 6, "/r/mixed") +
                L("100 Bytes", 10, "x4") + L("100 Bytes", 10, "x3") + L("100 Bytes", 10, "x2") +
                L("100 Bytes", 10, "x1") + L("5 Bytes", 8, "/r/mixed/sub") +
                L("10 Bytes", 6, "/r/many") + L("1,001 Bytes", 6, "/r/lots") +
                L("1.5 GB", 6, "/r/big"));
}

TEST(VisibleTreeText, SelectedRowsInViewOrderWithoutNestedOrDeletedOnes) {
  Fixture f;
  f.Sort(false);
  const IsExpandedFn expanded = f.Expanded({f.r.root, f.many, f.mixed});
  f.m[2]->Deleted = true;
  struct Case {
    const char* name;
    std::vector<TreeNodeId> selected;
    std::string text;
  } cases[] = {
      {"files, a collapsed folder and a file-group entry",
       {f.Node(f.small), f.Node(f.x[1]), f.Node(f.mixed, true), f.Node(f.m[2]), f.Node(f.m[1]),
        f.Node(f.big)},
       L("1.5 GB", 6, "/r/big") + L("2 Bytes", 10, "m2") + L("100 Bytes", 10, "x1") +
           L("100 Bytes", 10, "x2") + L("100 Bytes", 10, "x3") + L("100 Bytes", 10, "x4") +
           L("7 Bytes", 6, "small.txt")},
      {"an expanded folder once, its selected subfolder inside it",
       {f.Node(f.sub), f.Node(f.mixed)},
       L("405 Bytes", 6, "/r/mixed") + L("5 Bytes", 8, "/r/mixed/sub") +
           L("400 Bytes", 6, "[4 files in /r/mixed]")},
      {"only a deleted file: as if nothing were selected, the first source",
       {f.Node(f.m[2])},
       f.Text({}, expanded)},
  };
  for (const Case& c : cases) EXPECT_EQ(f.Text(c.selected, expanded), c.text) << c.name;
}

TEST(VisibleTreeText, AnEmptyTreeGivesNoText) {
  FolderTreeModel empty;
  EXPECT_TRUE(VisibleTreeText(empty, {}, {}, SizeFormat{}).empty());
}

TEST(VisibleListText, FullPathsWithDuplicateRowsOneLevelDeeper) {
  Fixture f;
  EXPECT_EQ(Narrow(VisibleListText({{f.disk, 0}, {f.small, 1}, {f.big, 0}}, SizeFormat{})),
            L("1.5 GB", 2, "/r/big/disk.img") + L("7 Bytes", 4, "/r/small.txt") +
                L("1.5 GB", 2, "/r/big"));
}

}  // namespace
}  // namespace quarvel
