/*
 * Tests FolderTreeView, FolderTreeDelegate and FileIconCache. A fixture loads a small tree into a
 * FolderTreeItemModel sorted by name and attaches the view, and rows are found through
 * FindNodeByPath. The tests drive the view with header clicks, wheel events, key presses, mouse
 * moves and selection calls, then read back the model's sort, the view's signals, its selection
 * summaries and its saved paths. Delegate tests paint a row into an image at device pixel ratio 2
 * and check single pixels, or check the colours computed from palettes. The last test checks how
 * the icon cache queues unknown extensions and resolves them together.
 */
#include "gui/tree/folder_tree_view.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "core/i18n/translate.h"
#include "gui/qt_print.h"
#include "gui/system/file_icon_cache.h"
#include "gui/tree/folder_tree_delegate.h"
#include "gui/tree/folder_tree_item_model.h"
#include "support/record_tree.h"

namespace quarvel {

// Found by GoogleTest through the argument's namespace.
void PrintTo(const TreePathEntry& entry, std::ostream* out) {
  *out << entry.path.toStdString() << (entry.is_file_group ? " (files)" : "");
}

namespace {

using testing::RecordTree;
using Model = FolderTreeItemModel;

// /v: "docs" (two files), "media" (five files: a file-group entry) and a file of its own.
struct ViewTree {
  // docs holds 1000 + 3000 = 4000 bytes and media 5 × 100 = 500, which puts a file-group entry
  // under media; with top's 20 the root totals 4520 bytes.
  ViewTree() : t(u"/v") {
    docs = t.Folder(t.root, u"docs");
    t.File(docs, u"d1", 1000, 4096);
    t.File(docs, u"d2", 3000, 4096);
    media = t.Folder(t.root, u"media");
    for (int i = 0; i < 5; ++i) {
      t.File(media, u"m" + std::u16string(1, static_cast<char16_t>(u'0' + i)), 100, 4096);
    }
    t.File(t.root, u"top", 20, 4096);
    t.Finish();
  }
  RecordTree t;
  PMFT_RECORD docs;
  PMFT_RECORD media;
};

class FolderTreeViewTest : public ::testing::Test {
 protected:
  FolderTreeViewTest() {
    // The language is set before anything reads model texts; the sort is set before the view
    // attaches, so the view starts from a sorted model.
    SetTranslationLanguage("/nonexistent", "en");
    model.LoadRoots({tree.t.root});
    model.SetSort({kColFolder, false});
    view.setModel(&model);
    view.resize(800, 400);
  }
  QModelIndex At(const char* path, bool group = false) { return model.FindNodeByPath(path, group); }
  void Select(std::initializer_list<QModelIndex> rows) {
    view.clearSelection();
    for (const QModelIndex& index : rows) {
      // Selecting with Rows marks every column of the row, the form the summaries and selectedRows
      // read.
      view.selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }

  ViewTree tree;
  Model model;
  FolderTreeView view;
};

TEST_F(FolderTreeViewTest, ColumnsStartInTheirPositionsAndHeaderClicksSort) {
  QHeaderView* head = view.header();
  // The change columns (hidden without a comparison) come right after Allocated.
  const int visual_of[kTreeColumnCount] = {0, 1, 2, 8, 10, 11, 9, 7, 3, 4, 5, 6};
  for (int column = 0; column < kTreeColumnCount; ++column) {
    EXPECT_EQ(head->visualIndex(column), visual_of[column]) << column;
  }
  struct Click {
    int column;
    TreeSort after;
  } clicks[] = {
      {kColSize, {kColSize, true}},
      {kColSize, {kColSize, false}},
      {kColFolder, {kColFolder, false}},
      {kColFolder, {kColFolder, true}},
      {kColAttributes, {kColAttributes, false}},
      {kColModified, {kColModified, true}},
  };
  view.show();
  for (const Click& c : clicks) {
    // The click lands in the middle of the section in the header viewport's coordinates, which
    // keeps it away from the resize handles at the edges.
    const QPoint centre(head->sectionViewportPosition(c.column) + head->sectionSize(c.column) / 2,
                        head->height() / 2);
    QTest::mouseClick(head->viewport(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(model.Sort(), c.after) << c.column;
    EXPECT_EQ(head->sortIndicatorSection(), c.after.column);
    EXPECT_EQ(head->sortIndicatorOrder(),
              c.after.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    EXPECT_EQ(view.Delegate()->SortColumn(), c.after.column);
  }
}

TEST_F(FolderTreeViewTest, CtrlWheelChangesTheFontWithinItsBounds) {
  QSignalSpy changed(&view, &FolderTreeView::treeFontHeightChanged);
  auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
    const QPointF pos(10, 10);
    QWheelEvent event(pos, view.mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view.viewport(), &event);
  };
  view.SetTreeFontHeight(48);
  // From 48, four Ctrl+wheel notches stop at 50 and only two changes are signalled, so the height
  // moves by one per notch and is capped at 50.
  for (int i = 0; i < 4; ++i) wheel(120, Qt::ControlModifier);
  EXPECT_EQ(view.TreeFontHeight(), 50);
  ASSERT_EQ(changed.count(), 2);
  EXPECT_EQ(changed.at(1).at(0).toInt(), 50);

  view.SetTreeFontHeight(12);
  changed.clear();
  // From 12, three notches down stop at 11 with one signal, so 11 is the lower bound; a wheel
  // without Ctrl leaves the height alone.
  for (int i = 0; i < 3; ++i) wheel(-120, Qt::ControlModifier);
  EXPECT_EQ(view.TreeFontHeight(), 11);
  EXPECT_EQ(changed.count(), 1);
  wheel(120, Qt::NoModifier);
  EXPECT_EQ(view.TreeFontHeight(), 11);
  EXPECT_EQ(QFontInfo(view.font()).pixelSize(), 11);
  // The header uses the same pixel size as the rows.
  EXPECT_EQ(QFontInfo(view.header()->font()).pixelSize(), 11);

  // Rows are as high as "Wj" in the tree font plus 7 pixels.
  view.SetTreeFontHeight(30);
  const int expected = QFontMetrics(view.font()).boundingRect(QStringLiteral("Wj")).height() + 7;
  EXPECT_EQ(view.sizeHintForRow(0), expected);
}

TEST_F(FolderTreeViewTest, SelectionSummaryCountsNestedRowsOnce) {
  const QModelIndex root = model.index(0, 0);
  const QModelIndex docs = At("/v/docs");
  const QModelIndex d1 = At("/v/docs/d1");
  const QModelIndex m0 = At("/v/media/m0");
  const QModelIndex group = At("/v/media", true);
  struct Case {
    std::vector<QModelIndex> rows;
    int64_t files;
    uint64_t size;
  } cases[] = {
      {{docs, d1}, 2, 4000},        // d1 lies inside docs
      {{d1, m0}, 2, 1100},          // two files
      {{group, m0}, 5, 500},        // a file inside the selected file-group entry
      {{root, docs, m0}, 8, 4520},  // everything inside the root
      {{}, 0, 0},
  };
  for (const Case& c : cases) {
    view.clearSelection();
    for (const QModelIndex& index : c.rows) {
      view.selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    const TreeSelectionSummary s = view.SelectionSummary();
    EXPECT_EQ(s.files, c.files) << c.rows.size();
    EXPECT_EQ(s.size, c.size) << c.rows.size();
  }
  // A deleted record is left out.
  tree.docs->Deleted = true;
  Select({docs, m0});
  // With docs deleted, only m0 is left to count.
  EXPECT_EQ(view.SelectionSummary().files, 1);
  tree.docs->Deleted = false;

  SizeFormat format;
  Select({d1, m0});
  EXPECT_EQ(view.SelectionSummaryText(format).toStdString(),
            "Selected Files: 2  Total Size: 1.1 KB  Allocated: 8.0 KB");
  Select({});
  EXPECT_TRUE(view.SelectionSummaryText(format).isEmpty());
}

// Moving the focus alone (Ctrl with an arrow) selects the focused row too, and the summary
// follows.
TEST_F(FolderTreeViewTest, TheFocusedRowJoinsTheSelectionAndTheSummary) {
  view.expandAll();
  const QModelIndex docs = At("/v/docs");
  const QModelIndex d1 = At("/v/docs/d1");
  view.setCurrentIndex(d1);
  ASSERT_EQ(view.SelectionSummary().rows, 1);
  QSignalSpy summary(&view, &FolderTreeView::selectionSummaryChanged);
  // Ctrl+Up moves only the focus, yet the view adds the newly focused row to the selection and
  // reports a new summary.
  QTest::keyClick(&view, Qt::Key_Up, Qt::ControlModifier);
  ASSERT_EQ(view.currentIndex(), docs);
  EXPECT_TRUE(view.selectionModel()->isRowSelected(docs.row(), docs.parent()));
  EXPECT_GE(summary.count(), 1);
  EXPECT_EQ(view.SelectionSummary().files, 2);  // docs holds d1: counted once
  // A key that leaves the focus where it is adds nothing.
  QTest::keyClick(&view, Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(view.selectionModel()->selectedRows().size(), 2);
}

TEST_F(FolderTreeViewTest, SelectParentAndReselectChild) {
  QSignalSpy enabled(&view, &FolderTreeView::reselectChildEnabledChanged);
  const QModelIndex media = At("/v/media");
  const QModelIndex m3 = At("/v/media/m3");
  view.setCurrentIndex(m3);

  // From a file below a file-group entry straight up to the folder.
  view.SelectParent();
  // The parent of a file below a file-group entry is taken as the folder itself, skipping the
  // group row.
  EXPECT_EQ(view.currentIndex(), media);
  EXPECT_EQ(view.selectionModel()->selectedRows(0), QModelIndexList{media});
  EXPECT_TRUE(view.CanReselectChild());
  ASSERT_EQ(enabled.count(), 1);
  EXPECT_TRUE(enabled.at(0).at(0).toBool());

  view.ReselectChild();
  EXPECT_EQ(view.currentIndex(), m3);
  EXPECT_EQ(view.selectionModel()->selectedRows(0), QModelIndexList{m3});
  EXPECT_FALSE(view.CanReselectChild());
  ASSERT_EQ(enabled.count(), 2);
  EXPECT_FALSE(enabled.at(1).at(0).toBool());

  // Moving elsewhere forgets the child.
  view.SelectParent();
  // The second SelectParent signals enabled again (3) and moving away disables it (4).
  view.setCurrentIndex(At("/v/docs"));
  EXPECT_FALSE(view.CanReselectChild());
  EXPECT_EQ(enabled.count(), 4);
  // The top level has no parent to select.
  view.setCurrentIndex(model.index(0, 0));
  view.SelectParent();
  // A top-level row has no parent, so nothing moves and no child is remembered.
  EXPECT_EQ(view.currentIndex(), model.index(0, 0));
  EXPECT_FALSE(view.CanReselectChild());
}

TEST_F(FolderTreeViewTest, ExpansionAndSelectionSurviveAReloadAsPaths) {
  view.expand(model.index(0, 0));
  view.expand(At("/v/media"));
  view.expand(At("/v/media", true));
  Select({At("/v/docs/d2"), At("/v/media", true), At("/v/media/m4")});
  const std::vector<TreePathEntry> expanded = view.ExpandedPaths();
  // Each entry pairs a path with the file-group flag, since a folder and its group entry share one
  // path.
  EXPECT_EQ(expanded,
            (std::vector<TreePathEntry>{{"/v", false}, {"/v/media", false}, {"/v/media", true}}));
  std::vector<TreePathEntry> selected = view.SelectedPaths();
  EXPECT_EQ(selected.size(), 3u);

  // A rescan: new records of the same paths, plus one path that disappeared.
  ViewTree rescanned;
  // Loading new records drops the expansion, so the state has to be carried over as paths.
  model.LoadRoots({rescanned.t.root});
  EXPECT_TRUE(view.ExpandedPaths().empty());
  selected.push_back({"/v/gone", false});
  view.RestoreExpandedPaths(expanded);
  EXPECT_EQ(view.ExpandedPaths(), expanded);
  // Selecting also opens the way to the first selected row.
  view.RestoreSelectedPaths(selected);
  // The missing "/v/gone" is skipped, leaving the three rows that still exist.
  EXPECT_EQ(view.selectionModel()->selectedRows(0).size(), 3);
  EXPECT_TRUE(
      view.selectionModel()->isRowSelected(At("/v/media/m4").row(), At("/v/media/m4").parent()));

  // With true the top-level row stays expanded; the selection is cleared either way it is shown
  // here.
  view.ResetExpansion(true);
  EXPECT_EQ(view.ExpandedPaths(), (std::vector<TreePathEntry>{{"/v", false}}));
  EXPECT_TRUE(view.selectionModel()->selectedRows(0).isEmpty());
  view.ResetExpansion(false);
  EXPECT_TRUE(view.ExpandedPaths().empty());
}

TEST_F(FolderTreeViewTest, HoverShowsThePathUnderTheMouse) {
  QSignalSpy hovered(&view, &FolderTreeView::hoverPathChanged);
  view.expand(model.index(0, 0));
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  const QRect docs_rect = view.visualRect(At("/v/docs"));
  QTest::mouseMove(view.viewport(), docs_rect.center());
  ASSERT_GE(hovered.count(), 1);
  EXPECT_EQ(hovered.last().at(0).toString(), "/v/docs");
  // A point near the bottom of the viewport lies below the last row, so an empty path is
  // signalled.
  QTest::mouseMove(view.viewport(), QPoint(10, view.viewport()->height() - 2));
  EXPECT_EQ(hovered.last().at(0).toString(), "");
}

// The painted row at device pixel ratio 2: the bar in its depth's blue from its indent, and
// a deleted row in red.
TEST_F(FolderTreeViewTest, DelegatePaintsBarsAndDeletedRowsSharp) {
  FolderTreeDelegate delegate;
  QPalette light;
  light.setColor(QPalette::Window, QColor(239, 239, 239));
  light.setColor(QPalette::WindowText, Qt::black);
  const QModelIndex docs = At("/v/docs");  // depth 2, 4000 of 4520 bytes
  QImage image(400, 40, QImage::Format_RGB32);
  image.setDevicePixelRatio(2);
  image.fill(Qt::white);
  QStyleOptionViewItem option;
  option.palette = light;
  option.rect = QRect(0, 0, 120, 20);  // logical pixels
  option.font = view.font();
  {
    QPainter painter(&image);
    delegate.paint(&painter, option, docs.siblingAtColumn(kColPercent));
  }
  // The cell inside its margins is 117 wide from x = 1; the indent is 117 / 12 * depth 2 =
  // 18, so the bar starts at 19 and ends near 19 + 99 * 0.885 = 106.6 (logical pixels).
  // Sampled at y = 3, between the outline and the text; physical pixels are twice that.
  const QRgb blue = FolderTreeDelegate::BarColor(2, false).rgb();
  const QRgb window = light.color(QPalette::Window).rgb();
  auto at = [&](double x, double y) { return image.pixel(qRound(2 * x), qRound(2 * y)); };
  // x = 12 lies inside the 19-pixel indent, so it keeps the window colour.
  EXPECT_EQ(at(12, 3.5), window);
  EXPECT_EQ(at(19.5, 3.5), FolderTreeDelegate::BarOutlineColor(false).rgb());
  EXPECT_EQ(at(20, 3.5), blue);
  EXPECT_EQ(at(106, 3.5), blue);
  EXPECT_EQ(at(108, 3.5), window);

  tree.docs->Deleted = true;
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    // The wider rect gives the name column room for its text in red.
    option.rect = QRect(0, 0, 200, 20);
    delegate.paint(&painter, option, docs);
  }
  tree.docs->Deleted = false;
  int red = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      QColor c(image.pixel(x, y));
      // Counts strongly red pixels; more than 20 shows the deleted row was drawn in red rather
      // than in the palette's text colour.
      if (c.red() > 200 && c.green() < 60 && c.blue() < 60) ++red;
    }
  }
  EXPECT_GT(red, 20);
}

TEST(FolderTreeDelegate, DarkPaletteColours) {
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(30, 30, 30));
  QPalette light;
  light.setColor(QPalette::Window, QColor(240, 240, 240));
  light.setColor(QPalette::Highlight, QColor(0, 120, 215));
  // A window colour of 30 grey counts as dark and 240 as light.
  EXPECT_TRUE(FolderTreeDelegate::IsDark(dark));
  EXPECT_FALSE(FolderTreeDelegate::IsDark(light));
  // 0.3 * 157 + 0.6 * 164 + 0.1 * 255 = 171, times 0.7 = 120.
  EXPECT_EQ(FolderTreeDelegate::BarColor(6, true), QColor(120, 120, 120));
  EXPECT_EQ(FolderTreeDelegate::BarColor(7, false), QColor(139, 153, 255));
  // The sort column background is the window colour moved 16 steps toward the middle: 30 becomes
  // 46 in the dark palette and 240 becomes 224 in the light one.
  EXPECT_EQ(FolderTreeDelegate::SortColumnBackground(dark), QColor(46, 46, 46));
  EXPECT_EQ(FolderTreeDelegate::SortColumnBackground(light), QColor(224, 224, 224));
  // In a light palette the compressed colour is the palette's Highlight.
  EXPECT_EQ(FolderTreeDelegate::CompressedColor(light), QColor(0, 120, 215));
  // Teal lightened twice by a quarter: HLS lightness 64 -> 80 -> 100.
  EXPECT_EQ(FolderTreeDelegate::CompressedColor(dark).toHsl().lightness(), 100);
  EXPECT_EQ(FolderTreeDelegate::CompressedColor(dark).toHsl().hslHue(), 180);
}

TEST(FileIconCache, UnknownExtensionsResolveTogetherAfterAShortDelay) {
  FileIconCache cache;
  QSignalSpy resolved(&cache, &FileIconCache::resolved);
  EXPECT_FALSE(cache.FolderIcon().isNull());
  EXPECT_FALSE(cache.DriveIcon().isNull());
  // Answers at once with the generic icon and queues the extension.
  EXPECT_EQ(cache.IconFor(".png").cacheKey(), cache.FileIcon().cacheKey());
  cache.IconFor(".txt");
  cache.IconFor(".png");
  cache.IconFor(".averyveryverylongext");  // too long to be a type: never queued
  // The repeated ".png" is not queued twice and the overlong extension is not queued, leaving two
  // pending.
  EXPECT_EQ(cache.PendingCount(), 2);
  ASSERT_TRUE(resolved.wait(1000));
  // Both extensions resolve in one batch, so a single resolved signal follows.
  EXPECT_EQ(resolved.count(), 1);
  EXPECT_EQ(cache.PendingCount(), 0);
  EXPECT_FALSE(cache.IconFor(".png").isNull());
  // Once resolved, ".png" has its own icon, different from the generic one, and asking again
  // queues nothing.
  EXPECT_NE(cache.IconFor(".png").cacheKey(), cache.FileIcon().cacheKey());
  EXPECT_EQ(cache.PendingCount(), 0);

  EXPECT_FALSE(cache.Description(".txt").isEmpty());
  // An extension the system does not know yields an empty description.
  EXPECT_TRUE(cache.Description(".zzzunknown").isEmpty());
}

}  // namespace
}  // namespace quarvel
