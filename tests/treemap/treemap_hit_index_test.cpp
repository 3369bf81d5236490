#include "core/treemap/treemap_hit_index.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "treemap/tree_builder.h"

namespace quarvel {
namespace {

using testing_treemap::Plain;
using testing_treemap::RecordTree;
using testing_treemap::TreeBuilder;

// The rule written out plainly: from the first top rectangle holding the point, enter the
// first child (in list order) holding it, until none does.
int32_t ReferenceFind(const std::vector<TreemapNodeRect>& rects, int px, int py) {
  for (size_t top = 0; top < rects.size(); ++top) {
    if (rects[top].parent >= 0 || !TreemapRectHolds(rects[top].rect, px, py)) continue;
    int32_t node = static_cast<int32_t>(top);
    for (bool entered = true; entered;) {
      entered = false;
      for (size_t c = 0; c < rects.size(); ++c) {
        if (rects[c].parent == node && TreemapRectHolds(rects[c].rect, px, py)) {
          node = static_cast<int32_t>(c);
          entered = true;
          break;
        }
      }
    }
    return node;
  }
  return -1;
}

// Two sources; the first has a folder of 300 files (a grid), sizes spread so that the
// layout ends in slivers thinner than a pixel, and a small folder (tested one by one).
class TreemapHitIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PMFT_RECORD root = a_.Folder(nullptr, u"/a");
    PMFT_RECORD many = a_.Folder(root, u"many");
    for (int i = 0; i < 300; ++i) {
      a_.File(many, u"f" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)),
              static_cast<uint64_t>(1 + (i * 7919) % 5000) * (i < 20 ? 100 : 1));
    }
    PMFT_RECORD few = a_.Folder(root, u"few");
    a_.File(few, u"x", 3000);
    a_.File(few, u"y", 3000);
    a_.File(root, u"big.iso", 90000);
    a_.Aggregate();
    PMFT_RECORD other = b_.Folder(nullptr, u"/b");
    b_.File(other, u"z", 50000);
    b_.Aggregate();

    TreemapRequest r;
    r.tree = &tree_;
    r.width = 320;
    r.height = 180;
    r.border = 4;
    r.show_labels = true;  // label strips belong to their folders
    r.collect_rects = true;
    r.sources = {Plain(root), Plain(other)};
    ASSERT_TRUE(DrawTreemap(r, result_));
    index_.Build(result_.rects);
  }

  TreeBuilder a_, b_;
  RecordTree tree_;
  TreemapResult result_;
  TreemapHitIndex index_;
};

TEST_F(TreemapHitIndexTest, AgreesWithThePlainDescentAtEveryPixel) {
  int hits = 0;
  for (int y = -1; y <= 181; ++y) {
    for (int x = -1; x <= 321; ++x) {
      const int32_t want = ReferenceFind(result_.rects, x, y);
      ASSERT_EQ(index_.Find(result_.rects, x, y), want) << x << "," << y;
      hits += want >= 0;
    }
  }
  EXPECT_GT(hits, 320 * 180 / 2);  // the fixture really covers the map
}

TEST_F(TreemapHitIndexTest, AnEdgeSharedBySiblingsBelongsToTheEarlierOne) {
  int shared = 0;
  for (size_t i = 0; i + 1 < result_.rects.size(); ++i) {
    const TreemapNodeRect& a = result_.rects[i];
    const TreemapNodeRect& b = result_.rects[i + 1];
    const int edge = static_cast<int>(a.rect.x + a.rect.w);
    const int y = static_cast<int>(a.rect.y + a.rect.h / 2);
    if (a.parent != b.parent || a.parent < 0 || static_cast<int>(b.rect.x) != edge ||
        a.rect.w < 2 || b.rect.w < 2 || !TreemapRectHolds(b.rect, edge, y)) {
      continue;
    }
    ++shared;
    // The deepest node at the edge lies in a (or is a), never in b.
    int32_t n = index_.Find(result_.rects, edge, y);
    while (n >= 0 && n != static_cast<int32_t>(i)) n = result_.rects[static_cast<size_t>(n)].parent;
    EXPECT_EQ(n, static_cast<int32_t>(i)) << "edge x=" << edge;
  }
  EXPECT_GT(shared, 0);
}

TEST(TreemapPass, ACancelledDrawingStopsAndSaysSo) {
  TreeBuilder b;
  PMFT_RECORD root = b.Folder(nullptr, u"/c");
  for (int i = 0; i < 50; ++i) b.File(root, u"f", 100 + static_cast<uint64_t>(i));
  b.Aggregate();
  RecordTree tree;
  std::atomic<bool> cancel{true};
  std::atomic<uint64_t> progress{0};
  TreemapRequest r;
  r.tree = &tree;
  r.width = 100;
  r.height = 100;
  r.sources = {Plain(root)};
  r.cancel = &cancel;
  r.progress = &progress;
  TreemapResult result;
  EXPECT_FALSE(DrawTreemap(r, result));
  EXPECT_EQ(tree.calls, 0u);

  cancel = false;
  EXPECT_TRUE(DrawTreemap(r, result));
  EXPECT_EQ(progress.load(), 50u);  // the root counts its 50 files
}

}  // namespace
}  // namespace quarvel
