/*
 * Tests ChangesTreemap, which sizes treemap tiles by how much each item changed between two scans
 * rather than by its size. The fixture builds an earlier and a current RecordTree with one item
 * per kind of change and compares them in ScanComparison. Draw renders the current root through
 * DrawTreemap into a 400 x 300 bitmap and indexes the collected rectangles by record name, so
 * tests can look up tiles, centre pixels and labels.
 */
#include "core/treemap/changes_treemap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "core/platform/fs_names.h"
#include "support/record_tree.h"

namespace quarvel {
namespace {

using testing::RecordTree;

TreemapSource SourceOf(PMFT_RECORD root) {
  TreemapSource source;
  source.root = ChangesTreemap::Node(root);
  return source;
}

// An earlier scan and the current one with one item of each kind of change, an unchanged
// file, an unchanged folder and a removed folder with two files.
class ChangesTreemapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    before.File(before.root, u"same.txt", 100);
    before.File(before.root, u"grow.txt", 100);
    before.File(before.root, u"shrink.txt", 500);
    before.File(before.root, u"gone.txt", 300);
    PMFT_RECORD old_dir = before.Folder(before.root, u"olddir");
    before.File(old_dir, u"a.bin", 200);
    before.File(old_dir, u"b.bin", 100);
    before.File(before.Folder(before.root, u"docs"), u"x", 50);
    before.Finish();

    now.File(now.root, u"same.txt", 100);
    now.File(now.root, u"grow.txt", 300);
    now.File(now.root, u"shrink.txt", 100);
    now.File(now.root, u"added.txt", 600);
    now.File(now.Folder(now.root, u"docs"), u"x", 50);
    now.Finish();
    // Compare runs after both Finish calls, once each tree has aggregated its folder sizes and has
    // its root set in MFTRoot.
    comparison.Compare({&now.files}, {&before.files});
  }

  // Draws the map of the whole current tree, 400 x 300 pixels without border or labels.
  void Draw(bool labels = false) {
    TreemapRequest request;
    request.tree = &map;
    request.measure = &map;
    request.sources = {SourceOf(now.root)};
    request.width = 400;
    request.height = 300;
    request.show_labels = labels;
    request.collect_rects = true;
    ASSERT_TRUE(DrawTreemap(request, result));
    for (size_t i = 0; i < result.rects.size(); ++i) {
      // Every name in the drawn tree is distinct, so each tile's index can be found by name; a
      // repeated name would keep only the last index.
      rect_of[std::u16string(result.rects[i].Record->Name())] = i;
    }
  }

  const TreemapNodeRect& Rect(const std::u16string& name) { return result.rects[rect_of.at(name)]; }

  TColor CentrePixel(const std::u16string& name) {
    const TTM_NODERECT& r = Rect(name).rect;
    // Sampling the centre keeps clear of the darkened last row and column of each cushion.
    return result.bitmap.Pixel(static_cast<int>(r.x + r.w / 2), static_cast<int>(r.y + r.h / 2));
  }

  RecordTree before{u"/data"};
  RecordTree now{u"/data"};
  ScanComparison comparison;
  ChangesTreemap map{comparison, SizeFormat{}};
  TreemapResult result;
  std::map<std::u16string, size_t> rect_of;
};

TEST_F(ChangesTreemapTest, TilesTakeAreaByChurnAndUnchangedItemsNone) {
  Draw();
  // 200 grown + 400 shrunk + 600 new + 300 gone + 300 in the removed folder.
  const double total = 1800;
  const struct {
    std::u16string name;
    double churn;
  } tiles[] = {{u"grow.txt", 200}, {u"shrink.txt", 400}, {u"added.txt", 600}, {u"gone.txt", 300},
               {u"olddir", 300},   {u"a.bin", 200},      {u"b.bin", 100}};
  for (const auto& tile : tiles) {
    ASSERT_TRUE(rect_of.contains(tile.name)) << std::string(tile.name.begin(), tile.name.end());
    const TTM_NODERECT& r = Rect(tile.name).rect;
    // Each tile's share of the 400 x 300 area should match its share of the total churn. For
    // example, grow.txt with 200 of 1800 should cover about 0.111 of the area, about 13333 pixels,
    // within 0.002.
    EXPECT_NEAR(r.w * r.h / (400.0 * 300.0), tile.churn / total, 0.002)
        << std::string(tile.name.begin(), tile.name.end());
  }
  // Unchanged items, and folders whose contents are all unchanged, have no churn, so no tile is
  // drawn for them.
  for (const std::u16string name : {u"same.txt", u"docs", u"x"}) {
    EXPECT_FALSE(rect_of.contains(name)) << std::string(name.begin(), name.end());
  }
}

TEST_F(ChangesTreemapTest, RemovedFolderHoldsItsEarlierChildrenAndHangsOnTheCurrentFolder) {
  Draw();
  const size_t old_dir = rect_of.at(u"olddir");
  const TTM_NODERECT& outer = result.rects[old_dir].rect;
  // Children are laid out in their folder's tile rounded to whole pixels.
  for (const std::u16string name : {u"a.bin", u"b.bin"}) {
    const TreemapNodeRect& child = Rect(name);
    // child.parent is the index of the enclosing tile in result.rects, so each removed file points
    // at the tile of its removed folder.
    EXPECT_EQ(child.parent, static_cast<int32_t>(old_dir));
    EXPECT_GE(child.rect.x, outer.x - 1.0f);
    EXPECT_GE(child.rect.y, outer.y - 1.0f);
    EXPECT_LE(child.rect.x + child.rect.w, outer.x + outer.w + 1.0f);
    EXPECT_LE(child.rect.y + child.rect.h, outer.y + outer.h + 1.0f);
  }
  // The removed items are earlier records whose place is the current root.
  EXPECT_TRUE(map.IsRemoved(result.rects[old_dir].Record));
  EXPECT_EQ(result.rects[old_dir].ParentRecord, now.root);
  EXPECT_EQ(Rect(u"gone.txt").ParentRecord, now.root);
  EXPECT_FALSE(map.IsRemoved(Rect(u"added.txt").Record));
}

TEST_F(ChangesTreemapTest, LeavesAreColouredByTheirKindOfChange) {
  Draw();
  // Shaded cushions keep the order of the channels of their colour.
  const auto red = [](TColor c) { return GetRValue(c); };
  const auto green = [](TColor c) { return GetGValue(c); };
  const auto blue = [](TColor c) { return GetBValue(c); };
  // Added items are expected to be mostly green, removed ones strongly red, grown ones red with a
  // yellow tinge, and shrunk ones mostly blue.
  const TColor added = CentrePixel(u"added.txt");
  EXPECT_TRUE(green(added) > red(added) && green(added) > blue(added));
  for (const std::u16string name : {u"gone.txt", u"a.bin", u"b.bin"}) {
    const TColor gone = CentrePixel(name);
    EXPECT_TRUE(red(gone) > 2 * green(gone) && red(gone) > 2 * blue(gone));
  }
  const TColor grown = CentrePixel(u"grow.txt");
  EXPECT_TRUE(red(grown) > green(grown) && green(grown) > 2 * blue(grown));
  const TColor shrunk = CentrePixel(u"shrink.txt");
  EXPECT_TRUE(blue(shrunk) > green(shrunk) && green(shrunk) > red(shrunk));
}

TEST_F(ChangesTreemapTest, LabelsShowTheSignedSizeChange) {
  Draw(true);
  std::map<std::u16string, std::u16string> tails;
  // Labels are indexed by their head text, so the root folder appears under its name with a
  // trailing slash, /data/.
  for (const TreemapLabel& label : result.labels) tails[label.head] = label.tail;
  const auto expect = [&](const std::u16string& head, const std::string& change) {
    ASSERT_TRUE(tails.contains(head)) << std::string(head.begin(), head.end());
    EXPECT_EQ(tails[head], u"(" + FileNameToUtf16(change) + u")");
  };
  expect(u"added.txt", "+" + FormatSize(600, SizeFormat{}));
  expect(u"shrink.txt", "\u2212" + FormatSize(400, SizeFormat{}));
  expect(u"/data/", "\u2212" + FormatSize(200, SizeFormat{}));  // +200 +600 -400 -300 -300
}

// A current file list hangs its folder on "/" and the folders above it, which no comparison
// covers: they measure what is below them.
TEST(ChangesTreemap, FoldersAboveTheComparedPartMeasureWhatIsBelowThem) {
  // The earlier scan covers only /home/ann, while the current tree starts at /, and FListRoot
  // narrows the compared part to ann.
  RecordTree before(u"/home/ann");
  before.File(before.root, u"a", 10);
  before.Finish();
  RecordTree now(u"/");
  PMFT_RECORD ann = now.Folder(now.Folder(now.root, u"home"), u"ann");
  now.File(ann, u"a", 70);
  now.Finish();
  now.files.FListRoot = ann;
  ScanComparison comparison;
  comparison.Compare({&now.files}, {&before.files});
  ChangesTreemap map(comparison, SizeFormat{});
  // File a grows from 10 to 70, so ann's churn is 60. The root, outside the compared part, takes
  // the same 60 from below it and counts as grown.
  EXPECT_EQ(map.Churn(ann), 60u);
  EXPECT_EQ(map.Churn(now.root), 60u);
  EXPECT_EQ(map.ChangeOf(now.root).kind, ChangeKind::kGrown);
}

}  // namespace
}  // namespace quarvel
