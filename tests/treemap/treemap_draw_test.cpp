/*
 * Runs DrawTreemap end to end on small record trees built with TreeBuilder and listed by
 * RecordTree, then reads pixels, layout rectangles, labels and caption from the result. The tests
 * cover several sources sharing the width, free-space strips, label rules and separators, folder
 * frames, grey mode, hatching of unreached folders, which records are left out, rectangle order,
 * very deep trees, zoom and empty images. Further tests draw through FolderTreeModel and exercise
 * TreemapImagePngName. Requests come from the fixture's Request, and each test changes only the
 * fields it needs. The fixture's tree and result are shared by every DrawTreemap call within a
 * test.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/treemap/hatch.h"
#include "core/views/format.h"
#include "treemap/tree_builder.h"

namespace quarvel {
namespace {

using testing_treemap::Plain;
using testing_treemap::RecordTree;
using testing_treemap::RootNode;
using testing_treemap::TreeBuilder;
using testing_treemap::WithDisk;

// Expected wherever nothing is drawn: gaps between strips, label strips and empty sources.
const TColor kBackground = RGBColor(57, 57, 57);  // palette entry 12 at 80 % lightness

// Builds the expected label tail: FormatSize with default SizeFormat in parentheses, widened one
// char at a time, which holds only for ASCII text.
std::u16string SizeLabel(uint64_t bytes) {
  const std::string s = "(" + FormatSize(bytes, SizeFormat{}) + ")";
  return std::u16string(s.begin(), s.end());
}

class TreemapDrawTest : public ::testing::Test {
 protected:
  // Labels off, so no label strip takes room; rects collected, so result.rects is filled;
  // tm_FastDraw off.
  TreemapRequest Request(int width, int height) {
    TreemapRequest r;
    r.tree = &tree;
    r.width = width;
    r.height = height;
    r.show_labels = false;
    r.collect_rects = true;
    r.shading.tm_FastDraw = false;
    return r;
  }

  // A source whose root folder holds one file of the given size.
  PMFT_RECORD Source(TreeBuilder& b, std::u16string_view name, uint64_t size) {
    // Aggregate runs after the file is added, so the folder's totals include it.
    PMFT_RECORD root = b.Folder(nullptr, name);
    b.File(root, u"data.bin", size);
    b.Aggregate();
    return root;
  }

  // Counts CollectChildren calls, which the deep-chain test checks.
  RecordTree tree;
  // Reused by every DrawTreemap call within a test.
  TreemapResult result;
};

TEST_F(TreemapDrawTest, SourcesShareTheWidthInOnePixelApartStrips) {
  TreeBuilder a, b;
  PMFT_RECORD ra = Source(a, u"C:", 100);
  PMFT_RECORD rb = Source(b, u"D:", 100);
  TreemapRequest req = Request(1920, 200);
  req.border = 4;
  req.sources = {Plain(ra), Plain(rb)};
  DrawTreemap(req, result);
  std::vector<TTM_NODERECT> roots;
  for (const TreemapNodeRect& r : result.rects) {
    if (r.parent < 0) roots.push_back(r.rect);
  }
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_EQ(roots[0], (TTM_NODERECT{4, 4, 956, 192}));        // [4, 960]
  EXPECT_EQ(roots[1], (TTM_NODERECT{961, 4, 956, 192}));      // [961, 1917]
  // Column 0 lies in the 4-pixel border, which is drawn black.
  EXPECT_EQ(result.bitmap.Pixel(0, 100), RGBColor(0, 0, 0));  // border
  EXPECT_EQ(result.bitmap.Pixel(960, 100), kBackground);      // the gap between the strips
  EXPECT_NE(result.bitmap.Pixel(959, 100), kBackground);
  EXPECT_NE(result.bitmap.Pixel(961, 100), kBackground);
  // The caption lists each source's root name in brackets, separated by a space, with a backslash
  // appended to "C:".
  EXPECT_EQ(result.caption, u"[C:\\] [D:\\]");
  // No source has disk figures, so no free-space rectangle is produced.
  EXPECT_TRUE(result.FreeSpaceRect.empty());
}

TEST_F(TreemapDrawTest, FreeSpaceStripsFollowTheSourcesThatHaveDiskFigures) {
  TreeBuilder a, b;
  PMFT_RECORD ra = Source(a, u"C:", 500);
  PMFT_RECORD rb = Source(b, u"D:", 1000);
  TreemapRequest req = Request(400, 60);
  req.show_free_space = true;
  req.sources = {WithDisk(ra, 1000, 500, u"C:\\"), Plain(rb)};
  DrawTreemap(req, result);
  // Total 2000 = C's disk size + D's tree: C's used part [0, 100], its free space
  // [101, 201], D from 202 on (running past the right edge of the image).
  ASSERT_EQ(result.FreeSpaceRect.size(), 2u);
  // The free strip runs from x 101 to 201 over the full 60-pixel height.
  EXPECT_EQ(result.FreeSpaceRect[0], (TctRectangle{101, 201, 0, 60}));
  // FreeSpaceRect keeps one entry per source; D has no disk figures, so its entry is an empty
  // rectangle.
  EXPECT_EQ(result.FreeSpaceRect[1], TctRectangle{});
  const TColor free_px = result.bitmap.Pixel(150, 30);
  // Free space is drawn as a grey cushion: all three channels are equal.
  EXPECT_EQ(GetRValue(free_px), GetGValue(free_px));
  EXPECT_EQ(GetRValue(free_px), GetBValue(free_px));
  EXPECT_GT(GetRValue(free_px), 144);                    // (144,144,144) lit from the middle
  EXPECT_NE(result.bitmap.Pixel(399, 30), kBackground);  // D is drawn up to the edge
  EXPECT_EQ(result.bitmap.Pixel(201, 30), kBackground);  // gap after the free space

  // The free-space label shows the source's path and its free space.
  req.show_labels = true;
  req.free_space_caption = u"Free:";
  // The second draw reuses the same result with labels turned on.
  DrawTreemap(req, result);
  ASSERT_FALSE(result.labels.empty());
  const TreemapLabel& label = result.labels.front();
  EXPECT_EQ(label.kind, TreemapLabelKind::kFreeSpace);
  EXPECT_EQ(label.head, u"Free: [C:\\]");
  // The label box is inset 4 pixels from the strip's left edge and 2 from its right, ending at row
  // 12, the same box a folder label gets.
  EXPECT_EQ(label.left, 105);
  EXPECT_EQ(label.right, 199);
  EXPECT_EQ(label.bottom, 12);
}

// Folders with no files have zero totals, so every pixel stays background.
TEST_F(TreemapDrawTest, EmptySourcesDrawNothingButKeepTheirCaption) {
  TreeBuilder a, b;
  PMFT_RECORD ra = a.Folder(nullptr, u"/srv/a");
  PMFT_RECORD rb = b.Folder(nullptr, u"/srv/b");
  TreemapRequest req = Request(50, 30);
  req.sources = {Plain(ra), Plain(rb)};
  DrawTreemap(req, result);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 50; ++x) ASSERT_EQ(result.bitmap.Pixel(x, y), kBackground);
  }
  EXPECT_EQ(result.caption, u"[/srv/a] [/srv/b]");
}

// The filtered file still counts in the folder's totals, because Aggregate ignores Filtered.
// RecordTree skips it, so the folder becomes a leaf with a size of 5000.
TEST_F(TreemapDrawTest, FolderWithoutShownChildrenIsOneCushionOfItsOwnExtension) {
  TreeBuilder b;
  PMFT_RECORD root = b.Folder(nullptr, u"/data");
  PMFT_RECORD pics = b.Folder(root, u"holiday.JPG");
  b.File(pics, u"hidden.txt", 5000)->Filtered = true;  // counted, but not in the tree
  b.Aggregate();
  TreemapRequest req = Request(40, 20);
  req.color_by_size = false;
  req.sources = {Plain(root)};
  DrawTreemap(req, result);

  // The expected image is rebuilt by hand: background, then one ridge per axis over the whole 40 x
  // 20, shaded with palette[2]. The comparison below is pixel-exact.
  TreemapBitmap want(40, 20);
  want.FillRect(0, 0, 40, 20, kBackground);
  TTM_SURFACE s;
  AddRidge(0, 40, tm_H * tm_F, s.LinX, s.QuadX);
  AddRidge(0, 20, tm_H * tm_F, s.LinY, s.QuadY);
  RenderCushion(want, {0, 40, 0, 20}, s, req.palette[2], req.shading);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 40; ++x) ASSERT_EQ(result.bitmap.Pixel(x, y), want.Pixel(x, y));
  }
}

// Both files are zero-size, so the root folder has nothing to lay out. Only its folder label and
// frame are drawn.
TEST_F(TreemapDrawTest, TopNodeWithOnlyEmptyChildrenShowsBackgroundAndLabel) {
  TreeBuilder b;
  PMFT_RECORD root = b.Folder(nullptr, u"C:");
  b.File(root, u"empty1", 0);
  b.File(root, u"empty2", 0);
  b.Aggregate();
  TreemapRequest req = Request(120, 40);
  req.show_labels = true;
  req.show_free_space = true;  // the disk figures give the strip its width
  req.sources = {WithDisk(root, 1000, 0, u"C:\\")};
  DrawTreemap(req, result);
  ASSERT_EQ(result.labels.size(), 1u);
  EXPECT_EQ(result.labels[0].kind, TreemapLabelKind::kFolder);
  // The range skips the frame and the label strip above row 14; everything inside must be
  // background.
  for (int y = 14; y < 39; ++y) {
    for (int x = 2; x < 118; ++x)
      ASSERT_EQ(result.bitmap.Pixel(x, y), kBackground) << x << "," << y;
  }
}

// Per the table, a folder is labelled from 80 x 13 up and a leaf from 81 x 13 up; one pixel less
// in either direction drops the label.
TEST_F(TreemapDrawTest, LabelsNeedEnoughRoom) {
  struct Case {
    int w, h;
    bool leaf;
    bool labelled;
  };
  const Case cases[] = {
      {80, 13, false, true}, {80, 12, false, false}, {79, 50, false, false},
      {81, 13, true, true},  {80, 13, true, false},  {81, 12, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.leaf ? " leaf" : " folder"));
    TreeBuilder b;
    PMFT_RECORD root = b.Folder(nullptr, u"C:");
    PMFT_RECORD file = b.File(root, u"big file.iso", 2048);
    // With its only file filtered, the root has no child in the tree and is drawn as a leaf,
    // labelled kFile with no separator.
    if (c.leaf) file->Filtered = true;  // the root then has no child in the tree
    b.Aggregate();
    TreemapRequest req = Request(c.w, c.h);
    req.show_labels = true;
    req.sources = {Plain(root)};
    DrawTreemap(req, result);
    const size_t want = c.labelled ? 1u : 0u;
    ASSERT_EQ(result.labels.size(), want);
    if (!c.labelled) continue;
    const TreemapLabel& l = result.labels[0];
    EXPECT_EQ(l.kind, c.leaf ? TreemapLabelKind::kFile : TreemapLabelKind::kFolder);
    EXPECT_EQ(l.head, c.leaf ? u"C:" : u"C:\\");
    EXPECT_EQ(l.tail, SizeLabel(2048));
    EXPECT_EQ(l.left, 4);
    EXPECT_EQ(l.top, 0);
    EXPECT_EQ(l.right, c.w - 2);
    // A leaf's label box runs the full height; a folder's ends at row 12, the bottom of its label
    // strip.
    EXPECT_EQ(l.bottom, c.leaf ? c.h : 12);
  }
}

// The separator follows the root name: a backslash for a drive or a share, a slash for a path
// starting with "/". The root "/" gets no second slash, and child folders take the same separator
// as their root.
TEST_F(TreemapDrawTest, FolderLabelEndsWithTheSourcesPathSeparator) {
  struct Case {
    std::u16string root, child;
    std::u16string root_head, child_head;
  };
  const Case cases[] = {
      {u"C:", u"Users", u"C:\\", u"Users\\"},
      {u"\\\\srv\\share", u"Users", u"\\\\srv\\share\\", u"Users\\"},
      {u"/home/ann", u"Music", u"/home/ann/", u"Music/"},
      {u"/", u"home", u"/", u"home/"},
  };
  for (const Case& c : cases) {
    TreeBuilder b;
    PMFT_RECORD root = b.Folder(nullptr, c.root);
    PMFT_RECORD child = b.Folder(root, c.child);
    b.File(child, u"a", 10);
    b.Aggregate();
    TreemapRequest req = Request(300, 200);
    req.show_labels = true;
    req.sources = {Plain(root)};
    DrawTreemap(req, result);
    std::vector<std::u16string> heads;
    for (const TreemapLabel& l : result.labels) {
      if (l.kind == TreemapLabelKind::kFolder) heads.push_back(l.head);
    }
    EXPECT_EQ(heads, (std::vector<std::u16string>{c.root_head, c.child_head}));
  }
}

// Only the entry whose bracketed path equals the root name replaces the head; "[/mnt]" does not
// match even though it is a prefix of "/mnt/data".
TEST_F(TreemapDrawTest, FolderLabelTakesTheSourceListCaption) {
  TreeBuilder b;
  PMFT_RECORD root = Source(b, u"/mnt/data", 10);
  TreemapRequest req = Request(200, 50);
  req.show_labels = true;
  req.sources = {Plain(root)};
  req.drive_entry_texts = {u"[/mnt] Other (ext4)", u"[/mnt/data] Data (ntfs)"};
  DrawTreemap(req, result);
  ASSERT_FALSE(result.labels.empty());
  EXPECT_EQ(result.labels[0].head, u"[/mnt/data] Data (ntfs)");
}

TEST_F(TreemapDrawTest, FolderFrameAndLabelStripAroundTheChildren) {
  TreeBuilder b;
  PMFT_RECORD root = Source(b, u"Root", 10);
  TreemapRequest req = Request(200, 100);
  req.show_labels = true;
  req.sources = {Plain(root)};
  DrawTreemap(req, result);
  const TColor dark = RGBColor(48, 48, 48), light = RGBColor(64, 64, 64);
  // The frame is dark in column 0 and light along row 0 from x 1; inside it a 1-pixel background
  // gap separates it from the children.
  EXPECT_EQ(result.bitmap.Pixel(0, 0), dark);
  EXPECT_EQ(result.bitmap.Pixel(0, 99), dark);
  EXPECT_EQ(result.bitmap.Pixel(1, 0), light);
  EXPECT_EQ(result.bitmap.Pixel(199, 0), light);
  EXPECT_EQ(result.bitmap.Pixel(1, 50), kBackground);   // between frame and children
  EXPECT_EQ(result.bitmap.Pixel(100, 6), kBackground);  // the label strip (text comes later)
  EXPECT_NE(result.bitmap.Pixel(2, 50), kBackground);   // the child starts at x + 2
  // The child's layout rectangle is the area below the label strip.
  ASSERT_EQ(result.rects.size(), 2u);
  // Traced: 2 pixels in from each side gives x 2 and width 200 - 4 = 196. The label strip ends at
  // 13, and one bottom row is kept, so the height is 100 - 13 - 1 = 86.
  EXPECT_EQ(result.rects[1].rect, (TTM_NODERECT{2, 13, 196, 86}));
}

TEST_F(TreemapDrawTest, GrayModeShadesCushionsGreyAndKeepsTheBackground) {
  TreeBuilder b;
  PMFT_RECORD root = b.Folder(nullptr, u"Root");
  b.File(root, u"a.mp3", 300);
  b.File(root, u"b.exe", 200);
  b.File(root, u"c.zip", 100);
  b.Aggregate();
  TreemapRequest req = Request(150, 100);
  req.show_labels = true;
  req.gray = true;
  req.sources = {Plain(root)};
  DrawTreemap(req, result);
  EXPECT_EQ(result.bitmap.Pixel(1, 50), kBackground);
  int grey_pixels = 0;
  // The loop covers the child area below the label strip and inside the frame; every pixel there
  // must be grey.
  for (int y = 13; y < 99; ++y) {
    for (int x = 2; x < 148; ++x) {
      const TColor c = result.bitmap.Pixel(x, y);
      ASSERT_EQ(GetRValue(c), GetGValue(c));
      ASSERT_EQ(GetRValue(c), GetBValue(c));
      if (c != kBackground) ++grey_pixels;
    }
  }
  // More than 8000 of the 12556 pixels must differ from the background, so cushions were really
  // drawn and not just the background.
  EXPECT_GT(grey_pixels, 100 * 80);
}

TEST_F(TreemapDrawTest, FoldersTheScanDidNotReadAreHatchedOverTheirWholeTile) {
  TreeBuilder b;
  PMFT_RECORD root = b.Folder(nullptr, u"Root");
  PMFT_RECORD read = b.Folder(root, u"read");
  b.File(read, u"a.bin", 100);
  PMFT_RECORD cut = b.Folder(root, u"cut");  // a listing a cancel cut short
  b.File(b.Folder(cut, u"inner"), u"b.bin", 100);
  b.Aggregate();
  // The flags are set after Aggregate, which does not read them.
  cut->FileRecFlags |= kRecordUnreached;
  root->FileRecFlags |= kRecordIncomplete;  // above it: not hatched
  TreemapRequest req = Request(200, 100);
  req.sources = {Plain(root)};
  DrawTreemap(req, result);
  // Looks up a record's layout rectangle; an absent record fails the test and yields an empty
  // rectangle.
  auto tile = [&](const TMFT_RECORD* record) {
    for (const TreemapNodeRect& r : result.rects) {
      if (r.Record == record) return r.rect;
    }
    ADD_FAILURE() << "no tile";
    return TTM_NODERECT{};
  };
  // Pixels of the tile on the hatch's diagonals, and of them those in the hatch colour (a
  // cushion's darkest edge pixels may have that colour too: only the diagonals tell).
  auto hatched = [&](const TTM_NODERECT& a) {
    std::pair<int, int> count{0, 0};
    // The tile as drawn: its layout rectangle rounded to whole pixels.
    const int x1 = static_cast<int>(std::nearbyint(a.x)),
              x2 = static_cast<int>(std::nearbyint(a.x + a.w));
    const int y1 = static_cast<int>(std::nearbyint(a.y)),
              y2 = static_cast<int>(std::nearbyint(a.y + a.h));
    for (int y = y1; y < y2; ++y) {
      for (int x = x1; x < x2; ++x) {
        // A diagonal pixel is one where x + y is a multiple of kTreemapHatchSpacing.
        const bool on_diagonal = (x + y) % kTreemapHatchSpacing == 0;
        count.first += on_diagonal;
        count.second += on_diagonal && result.bitmap.Pixel(x, y) == kTreemapHatchColour;
      }
    }
    return count;
  };
  const auto [cut_diagonal, cut_hatch] = hatched(tile(cut));
  EXPECT_GT(cut_diagonal, 1000);
  // Every diagonal pixel of cut is hatch-coloured, so the hatch is drawn over the tile of its
  // subfolder inner as well.
  EXPECT_EQ(cut_hatch, cut_diagonal);  // its child's tile included
  const auto [read_diagonal, read_hatch] = hatched(tile(read));
  EXPECT_GT(read_diagonal, 1000);
  // Pixels in read may match the hatch colour only by chance, at cushion edges, so under a tenth
  // is allowed.
  EXPECT_LT(read_hatch, read_diagonal / 10);
}

TEST_F(TreemapDrawTest, ItemsWithoutSizeUncountedHardLinksAndRemovedItemsAreLeftOut) {
  TreeBuilder b;
  PMFT_RECORD root = b.Folder(nullptr, u"Root");
  PMFT_RECORD a = b.File(root, u"a", 10, 4096);
  PMFT_RECORD link = b.File(root, u"link", 10, 4096);
  link->DoNotCountFlag = true;
  b.File(root, u"zero", 0);
  PMFT_RECORD removed = b.File(root, u"removed", 50000, 53248);
  b.Aggregate();
  // Removed after the scan: it keeps its own sizes, but no longer counts in its folder.
  removed->Deleted = true;
  // The subtraction keeps the root's totals equal to the sum of the children still counted.
  root->SetSubFoldersTotals(root->SubFoldersTotSize() - removed->FileSize,
                            root->SubFoldersTotSizeAlloc() - removed->AllocSize);
  TreemapRequest req = Request(100, 100);
  req.sources = {Plain(root)};
  // With allocated sizes, link's DoNotCountFlag leaves it out; with file sizes it is laid out. The
  // zero-size and deleted files are left out either way.
  for (bool alloc : {true, false}) {
    req.use_alloc = alloc;
    DrawTreemap(req, result);
    std::vector<const TMFT_RECORD*> laid_out;
    for (const TreemapNodeRect& r : result.rects) {
      // parent 0 selects the direct children of the first rectangle, the root.
      if (r.parent == 0) laid_out.push_back(r.Record);
    }
    if (alloc) {
      EXPECT_EQ(laid_out, (std::vector<const TMFT_RECORD*>{a}));
    } else {
      EXPECT_EQ(laid_out, (std::vector<const TMFT_RECORD*>{a, link}));
    }
  }
}

// Traced: docs holds 100 of the root's 400 bytes in a 400 x 100 image, so it takes the left 100
// pixels. With labels off, small fills docs' whole rectangle.
TEST_F(TreemapDrawTest, LayoutRectanglesFollowTheTreeOrder) {
  TreeBuilder b;
  PMFT_RECORD root = b.Folder(nullptr, u"Root");
  PMFT_RECORD docs = b.Folder(root, u"docs");
  PMFT_RECORD small = b.File(docs, u"small.txt", 100);
  PMFT_RECORD big = b.File(root, u"big.iso", 300);
  b.Aggregate();
  TreemapRequest req = Request(400, 100);
  req.sources = {Plain(root)};
  DrawTreemap(req, result);
  ASSERT_EQ(result.rects.size(), 4u);  // parents first, each child after its folder
  EXPECT_EQ(result.rects[0].Record, root);
  EXPECT_EQ(result.rects[1].Record, docs);
  EXPECT_EQ(result.rects[2].Record, big);
  EXPECT_EQ(result.rects[3].Record, small);
  EXPECT_EQ(result.rects[1].parent, 0);
  EXPECT_EQ(result.rects[2].parent, 0);
  EXPECT_EQ(result.rects[3].parent, 1);
  // docs comes first in the tree: it takes the left quarter.
  EXPECT_EQ(result.rects[1].rect, (TTM_NODERECT{0, 0, 100, 100}));
  EXPECT_EQ(result.rects[2].rect, (TTM_NODERECT{100, 0, 300, 100}));
  EXPECT_EQ(result.rects[3].rect, (TTM_NODERECT{0, 0, 100, 100}));
}

TEST_F(TreemapDrawTest, DeepChainOfFoldersIsDrawnWithoutRecursion) {
  TreeBuilder b;
  PMFT_RECORD root = b.Folder(nullptr, u"Root");
  PMFT_RECORD p = root;
  constexpr int kDepth = 100000;
  for (int i = 0; i < kDepth; ++i) p = b.Folder(p, u"d");
  b.File(p, u"leaf.txt", 1000);
  b.Aggregate();
  TreemapRequest req = Request(64, 64);
  // Rectangles are not collected, so 100000 nodes do not fill result.rects.
  req.collect_rects = false;
  req.sources = {Plain(root)};
  DrawTreemap(req, result);
  // One CollectChildren call for each record: the root, the 100000 folders and the leaf file.
  EXPECT_EQ(tree.calls, static_cast<size_t>(kDepth) + 2);
  EXPECT_NE(result.bitmap.Pixel(32, 32), kBackground);
}

TEST_F(TreemapDrawTest, ZoomRootFillsTheImageWithoutFreeSpace) {
  TreeBuilder b;
  PMFT_RECORD root = b.Folder(nullptr, u"Root");
  PMFT_RECORD docs = b.Folder(root, u"docs");
  b.File(docs, u"a.txt", 100);
  b.File(root, u"big.iso", 300);
  b.Aggregate();
  TreemapRequest req = Request(80, 40);
  req.show_free_space = true;
  req.sources = {WithDisk(root, 10000, 5000, u"/")};
  // Zooming on docs at depth 2 under root: the image shows only docs' subtree.
  const TTreeNodeData zoom{false, 2, 0, root, docs};
  req.zoom_root = &zoom;
  DrawTreemap(req, result);
  // Free space is left out under zoom even though the source has disk figures and show_free_space
  // is set.
  EXPECT_TRUE(result.FreeSpaceRect.empty());
  ASSERT_EQ(result.rects.size(), 2u);
  EXPECT_EQ(result.rects[0].Record, docs);
  EXPECT_EQ(result.rects[0].rect, (TTM_NODERECT{0, 0, 80, 40}));
  EXPECT_NE(result.bitmap.Pixel(79, 39), kBackground);
}

TEST_F(TreemapDrawTest, NothingForAnEmptyImage) {
  TreeBuilder b;
  PMFT_RECORD root = Source(b, u"Root", 10);
  // A width or height that is zero or negative gives an empty bitmap and no rectangles.
  for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {-5, 10}}) {
    TreemapRequest req = Request(w, h);
    req.sources = {Plain(root)};
    DrawTreemap(req, result);
    EXPECT_EQ(result.bitmap.Width(), 0);
    EXPECT_EQ(result.bitmap.Height(), 0);
    EXPECT_TRUE(result.rects.empty());
  }
}

TEST_F(TreemapDrawTest, FolderTreeModelGivesSortedChildrenAndFileGroups) {
  TreeBuilder b;
  PMFT_RECORD root = b.Folder(nullptr, u"Root");
  for (int i = 0; i < 4; ++i)
    b.File(root, u"f" + std::u16string(1, u'0' + i) + u".dat", 100 * (i + 1));
  b.Aggregate();
  // MFTRoot is set before the model loads the root.
  b.files.MFTRoot = root;
  FolderTreeModel model;
  model.LoadRoots({root});
  FolderTreeTreemapTree model_tree(model);
  TreemapRequest req = Request(400, 200);
  req.tree = &model_tree;
  req.show_labels = true;
  // TreemapSourcesFor builds one source for the single loaded root, marked has_node.
  req.sources = TreemapSourcesFor(model, {&b.files}, {});
  ASSERT_EQ(req.sources.size(), 1u);
  EXPECT_TRUE(req.sources[0].has_node);
  DrawTreemap(req, result);
  // Root, the file-group entry, its four files largest first.
  ASSERT_EQ(result.rects.size(), 6u);
  EXPECT_TRUE(result.rects[1].IsFileGroup);
  EXPECT_EQ(result.rects[2].Record->Name(), u"f3.dat");
  EXPECT_EQ(result.rects[5].Record->Name(), u"f0.dat");
  // The root gets a folder label, the file-group entry none.
  int folder_labels = 0;
  for (const TreemapLabel& l : result.labels) {
    if (l.kind == TreemapLabelKind::kFolder) ++folder_labels;
  }
  EXPECT_EQ(folder_labels, 1);
}

// Per the cases, only the last path component's final extension is replaced; ".PNG" is kept as it
// is, and a dot in a folder name does not count as an extension.
TEST(TreemapImageNameTest, ExtensionBecomesPng) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"map", "map.png"},
      {"map.PNG", "map.PNG"},
      {"tree_%d_%t.bmp", "tree_%d_%t.png"},
      {"out.v2/map", "out.v2/map.png"},
      {"/tmp/a.b.jpg", "/tmp/a.b.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(TreemapImagePngName(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace quarvel
