/*
 * Tests the interactive treemap widget together with a folder tree view that shares one item
 * model. The fixture builds a small record tree, loads it into the model, creates the map as a
 * child of the tree view and sets its sources, which starts a drawing on the renderer's worker;
 * Drawn waits for it to finish. The tests probe hit testing, selection sync in both directions,
 * zoom and unzoom, keyboard moves, deleted-item frames, free-space strips, hints, the busy notice,
 * request coalescing, and pixel equality with the headless PNG export. A shared ScanSession
 * provides the leases that the drawings and the test's own record changes take.
 */
#include "gui/treemap/treemap_view.h"

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <semaphore>

#include "core/model/deleted_totals.h"
#include "core/model/ntfs_files.h"
#include "core/views/scan_mark_text.h"
#include "core/views/tree_paths.h"
#include "gui/qt_print.h"
#include "gui/session/scan_session.h"
#include "gui/tree/folder_tree_item_model.h"
#include "gui/tree/folder_tree_view.h"
#include "gui/treemap/treemap_renderer.h"
#include "gui/treemap/treemap_texts.h"
#include "image/treemap_image.h"
#include "support/record_tree.h"

namespace quarvel {
namespace {

using testing::RecordTree;

// The drawn image keeps a 4-pixel border on every side: a full zoom fills (4,4) to (396,296), and
// the screen crop below is 392x292.
constexpr int kWidth = 400;
constexpr int kHeight = 300;

// /data: "docs" (two files), "media" (four files, shown under a file-group entry) and a
// large file of its own.
class TreemapViewTest : public ::testing::Test {
 protected:
  TreemapViewTest() : t(u"/data") {
    PMFT_RECORD docs = t.Folder(t.root, u"docs");
    t.File(docs, u"report.doc", 400000, 401408);
    t.File(docs, u"notes.txt", 200000, 200704);
    // Four files here make the model show them under a file-group entry beneath the media folder.
    PMFT_RECORD media = t.Folder(t.root, u"media");
    t.File(media, u"m1.mkv", 900000, 901120);
    t.File(media, u"m2.mkv", 700000, 700416);
    t.File(media, u"m3.mp3", 300000, 303104);
    t.File(media, u"m4.mp3", 250000, 253952);
    t.File(t.root, u"movie.mkv", 1500000, 1503232);
    t.Finish();
    model.Load({&t.files});
    tree.setModel(&model);
    tree.resize(600, 400);
    map = std::make_unique<TreemapView>(&tree);
    map->SetSession(session);
    map->resize(kWidth, kHeight);
    map->show();
    // An empty free-space list means no strips are drawn. Setting the sources starts the first
    // drawing.
    map->SetSources({&t.files}, {});
  }

  // Waits until the map shows a finished drawing.
  bool Drawn() {
    // Returns at once if a finished layout is already there. Otherwise it waits up to ten seconds
    // for drawingFinished.
    if (!map->Drawing() && map->HasLayout()) return true;
    QSignalSpy finished(map.get(), &TreemapView::drawingFinished);
    return finished.wait(10000);
  }

  // With group true, the file-group entry at that path is returned instead of the folder itself.
  QModelIndex At(const char* path, bool group = false) {
    return model.FindNodeByPath(QString::fromUtf8(path), group);
  }
  // Gives an empty path where no node is hit, as the border cases below expect.
  QString PathAt(QPoint pos) { return model.PathOf(map->IndexAt(pos)); }
  QModelIndexList Selected() const { return tree.selectionModel()->selectedRows(); }
  // The number of drawings the renderer has started. Comparing it before and after shows whether
  // requests were merged.
  int Started() const { return map->Renderer()->Started(); }

  RecordTree t;
  FolderTreeItemModel model;
  FolderTreeView tree;
  // Owns the records' leases: the drawings read under one, the test's changes write under one.
  std::shared_ptr<ScanSession> session = std::make_shared<ScanSession>();
  std::unique_ptr<TreemapView> map;
};

TEST_F(TreemapViewTest, HitTestFindsTheDeepestNodeIncludingLabelStripsAndNotTheBorder) {
  ASSERT_TRUE(Drawn());
  const QRect docs = map->NodeRect(At("/data/docs"));
  ASSERT_GE(docs.width(), 80);  // wide and tall enough for a label strip
  ASSERT_GT(docs.height(), 13);
  const QRect report = map->NodeRect(At("/data/docs/report.doc"));
  const QRect group = map->NodeRect(At("/data/media", true));
  ASSERT_FALSE(report.isEmpty());
  ASSERT_FALSE(group.isEmpty());

  const struct {
    QPoint pos;
    QString path;
  } cases[] = {
      {report.center(), "/data/docs/report.doc"},
      {docs.topLeft() + QPoint(10, 3), "/data/docs"},  // the label strip
      {map->NodeRect(At("/data/media/m3.mp3")).center(), "/data/media/m3.mp3"},
      {QPoint(1, 1), ""},                     // border
      {QPoint(kWidth - 2, kHeight - 2), ""},  // border
  };
  // The label strip at the top of the docs tile hits docs itself, not one of its files.
  for (const auto& c : cases) EXPECT_EQ(PathAt(c.pos), c.path) << c.pos.x() << "," << c.pos.y();
  // A file below a file-group entry is reached through the entry.
  EXPECT_EQ(map->IndexAt(map->NodeRect(At("/data/media/m1.mkv")).center()).parent(),
            At("/data/media", true));
}

TEST_F(TreemapViewTest, DeletedItemsAreFramedInRedAndHitAsTheirFolderUntilTheNextDrawing) {
  ASSERT_TRUE(Drawn());
  const QModelIndex report = At("/data/docs/report.doc");
  const QRect rect = map->NodeRect(report);
  ASSERT_GT(rect.width(), 4);
  // Sampled before framing, to show that the frame only paints edges and leaves the inside
  // unchanged.
  const QRgb inside_before = map->Image().pixel(rect.center());
  const TMFT_RECORD* record = model.NodeData(report)->Record;
  // Paints a frame on the current image without starting a new drawing, and redirects hits on the
  // framed tile.
  map->FrameDeleted({record});

  const QImage& image = map->Image();
  const QColor red(255, 0, 0);
  // A 2-pixel pen centred one pixel inside the rectangle's edges.
  EXPECT_EQ(image.pixelColor(rect.left() + 1, rect.center().y()), red);
  EXPECT_EQ(image.pixelColor(rect.center().x(), rect.top() + 1), red);
  EXPECT_EQ(image.pixel(rect.center()), inside_before);
  // Until the next drawing, the framed file hits as its parent folder, while its sibling notes.txt
  // is still hit directly.
  EXPECT_EQ(PathAt(rect.center()), "/data/docs");
  EXPECT_EQ(PathAt(map->NodeRect(At("/data/docs/notes.txt")).center()), "/data/docs/notes.txt");

  // A folder's frame goes with its file-group entry's.
  const TMFT_RECORD* media = model.NodeData(At("/data/media"))->Record;
  const QRect group = map->NodeRect(At("/data/media", true));
  map->FrameDeleted({media});
  // Framing the media folder also frames the file-group entry's tile, whose left edge turns red.
  EXPECT_EQ(image.pixelColor(group.left() + 1, group.center().y()), red);

  // A fresh drawing drops both the red frames and the redirected hits.
  map->Redraw();
  ASSERT_TRUE(Drawn());
  EXPECT_NE(map->Image().pixelColor(rect.left() + 1, rect.center().y()), red);
  EXPECT_EQ(PathAt(rect.center()), "/data/docs/report.doc");
}

TEST_F(TreemapViewTest, AfterRemovalsTheMapIsDrawnWithoutThemAndARemovedZoomRootGivesWay) {
  ASSERT_TRUE(Drawn());
  tree.selectionModel()->select(At("/data/media/m1.mkv"),
                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // A selected file zooms to the node that holds it, here media's file-group entry.
  map->Zoom();
  ASSERT_TRUE(Drawn());
  ASSERT_EQ(map->ZoomRoot(), At("/data/media", true));
  // media goes, with its files: marked and taken out of /data's totals.
  PMFT_RECORD media = model.NodeData(At("/data/media"))->Record;
  std::vector<PMFT_RECORD> marked;
  // The marking and the subtraction from /data's totals run under the session's write lease, the
  // same lease the drawings' reads are arranged around.
  session->WriteHere([&] {
    MarkDeletedSubtree(media, marked);
    SubtractDeletedFromAncestors(*media, DeletedTotalsRules{});
  });
  ASSERT_FALSE(marked.empty()) << "no drawing held the records";
  model.RefreshValues();
  // The model is refreshed first. Then ValuesChanged redraws and moves a zoom root whose node is
  // gone.
  map->ValuesChanged({});
  // Past the file-group entry and its folder to the nearest node still there.
  EXPECT_EQ(map->ZoomRoot(), At("/data"));
  ASSERT_TRUE(Drawn());
  EXPECT_TRUE(map->NodeRect(At("/data/media")).isEmpty());
  EXPECT_FALSE(map->NodeRect(At("/data/docs")).isEmpty());
  EXPECT_FALSE(map->NodeRect(At("/data/movie.mkv")).isEmpty());
}

TEST_F(TreemapViewTest, FreeSpaceStripIsHitAsItsSourceAndNeverWhileZoomed) {
  TDiskSizeInfo disk;
  disk.itempath = "/mnt/data";
  disk.hastotalandfreespace = true;
  // Half of an 8000000-byte disk is free, which gives a strip wide enough to hit.
  disk.totalspace = 8000000;
  disk.freespace = 4000000;
  map->SetSources({&t.files}, {disk});
  map->SetShowFreeSpace(true);
  ASSERT_TRUE(Drawn());
  const QRect strip = map->FreeSpaceRect(0);
  ASSERT_GT(strip.width(), 100);
  int free_index = -1;
  // A hit on the strip returns no model index and reports the strip's index, 0, through the out
  // parameter.
  EXPECT_FALSE(map->IndexAt(strip.center(), &free_index).isValid());
  EXPECT_EQ(free_index, 0);
  QTest::mouseMove(map.get(), strip.center());
  EXPECT_TRUE(map->HoverText().startsWith("Free space: [/mnt/data] "))
      << map->HoverText().toStdString();
  // Left of the strip lies the source itself.
  EXPECT_TRUE(map->IndexAt(QPoint(strip.left() - 20, strip.center().y()), &free_index).isValid());
  EXPECT_EQ(free_index, -1);

  tree.selectionModel()->select(At("/data/docs"),
                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  map->Zoom();
  ASSERT_TRUE(Drawn());
  EXPECT_TRUE(map->FreeSpaceRect(0).isEmpty());
  // Once zoomed there is no strip, so the right edge at mid-height lands in the docs subtree. Its
  // path starts with "/data/docs", which is 10 characters.
  EXPECT_EQ(PathAt(QPoint(kWidth - 10, kHeight / 2)).left(10), "/data/docs");
}

TEST_F(TreemapViewTest, ClickSelectsInTheTreeAndTreeSelectionFramesTheTiles) {
  ASSERT_TRUE(Drawn());
  // Collapsing first makes the expansion done by the map's click visible.
  tree.collapseAll();
  QTest::mouseClick(map.get(), Qt::LeftButton, {},
                    map->NodeRect(At("/data/media/m2.mkv")).center());
  EXPECT_EQ(Selected(), QModelIndexList{At("/data/media/m2.mkv")});
  // The click opens the tree along the clicked file's path, both the file-group entry and its
  // folder.
  EXPECT_TRUE(tree.isExpanded(At("/data/media", true)));
  EXPECT_TRUE(tree.isExpanded(At("/data/media")));

  // Ctrl adds; a plain click replaces and collapses what is not on the way.
  QTest::mouseClick(map.get(), Qt::LeftButton, Qt::ControlModifier,
                    map->NodeRect(At("/data/movie.mkv")).center());
  EXPECT_EQ(Selected().size(), 2);
  QTest::mouseClick(map.get(), Qt::LeftButton, {},
                    map->NodeRect(At("/data/docs/notes.txt")).center());
  EXPECT_EQ(Selected(), QModelIndexList{At("/data/docs/notes.txt")});
  EXPECT_FALSE(tree.isExpanded(At("/data/media")));
  EXPECT_EQ(map->SelectionFrames(), std::vector<QRect>{map->NodeRect(At("/data/docs/notes.txt"))});

  // Selecting in the tree frames the tile and changes nothing back.
  QSignalSpy changes(tree.selectionModel(), &QItemSelectionModel::selectionChanged);
  tree.selectionModel()->select(At("/data/docs"),
                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  QCoreApplication::processEvents();
  // Exactly one selectionChanged occurs: the map frames the tree's selection but does not write a
  // selection back.
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(Selected(), QModelIndexList{At("/data/docs")});
  EXPECT_EQ(map->SelectionFrames(), std::vector<QRect>{map->NodeRect(At("/data/docs"))});
}

TEST_F(TreemapViewTest, ZoomFollowsTheSelectionInFolderModeAndUnzoomClimbsOneLevel) {
  ASSERT_TRUE(Drawn());
  QSignalSpy zoom_changes(map.get(), &TreemapView::zoomChanged);
  // A selected file stands for the node holding it: here the file-group entry.
  tree.selectionModel()->select(At("/data/media/m1.mkv"),
                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  map->Zoom();
  ASSERT_TRUE(Drawn());
  EXPECT_EQ(map->ZoomRoot(), At("/data/media", true));
  EXPECT_EQ(map->Caption(), "[4 files in /data/media]");
  EXPECT_TRUE(map->UnzoomButtonsVisible());
  // Zoomed to the group, its tile fills the whole map inside the 4-pixel border.
  EXPECT_EQ(map->NodeRect(At("/data/media", true)), QRect(QPoint(4, 4), QPoint(396, 296)));
  EXPECT_TRUE(map->NodeRect(At("/data/docs")).isEmpty());
  // The middle of the map hits a file whose parent is the zoom root.
  EXPECT_EQ(map->IndexAt(QPoint(kWidth / 2, kHeight / 2)).parent(), At("/data/media", true));

  const struct {
    QModelIndex root;
    bool buttons;
    QString caption;
  } climb[] = {
      {At("/data/media"), true, "[/data/media]"},
      {At("/data"), false, "[/data]"},  // one source at its top node: buttons hidden
      {QModelIndex(), false, "[/data]"},
  };
  // Each Unzoom climbs one node: group, then folder, then /data, then no zoom root at all. The
  // buttons hide at the source's top node.
  for (const auto& step : climb) {
    map->Unzoom();
    ASSERT_TRUE(Drawn());
    EXPECT_EQ(map->ZoomRoot(), step.root);
    EXPECT_EQ(map->IsZoomed(), step.root.isValid());
    EXPECT_EQ(map->UnzoomButtonsVisible(), step.buttons);
    EXPECT_EQ(map->Caption(), step.caption);
  }
  // Four changes: the Zoom plus three Unzoom steps.
  EXPECT_EQ(zoom_changes.count(), 4);
}

TEST_F(TreemapViewTest, DoubleClickZoomsToTheClickedItemsNodeAndOnItUnzooms) {
  ASSERT_TRUE(Drawn());
  // A widget sees the first click of a double click as a click.
  const auto double_click = [this](QPoint pos) {
    QTest::mouseClick(map.get(), Qt::LeftButton, {}, pos);
    QTest::mouseDClick(map.get(), Qt::LeftButton, {}, pos);
  };
  // Double-clicking a file zooms to its folder and selects that folder in the tree.
  double_click(map->NodeRect(At("/data/docs/report.doc")).center());
  ASSERT_TRUE(Drawn());
  EXPECT_EQ(map->ZoomRoot(), At("/data/docs"));
  EXPECT_EQ(Selected(), QModelIndexList{At("/data/docs")});

  // A file directly below the zoom root stands for the root itself: one level out.
  double_click(map->NodeRect(At("/data/docs/notes.txt")).center());
  ASSERT_TRUE(Drawn());
  EXPECT_EQ(map->ZoomRoot(), At("/data"));
}

TEST_F(TreemapViewTest, KeyboardMovesBetweenNeighboursZoomsAndGoesUp) {
  ASSERT_TRUE(Drawn());
  map->setFocus();
  const QModelIndex report = At("/data/docs/report.doc");
  QTest::mouseClick(map.get(), Qt::LeftButton, {}, map->NodeRect(report).center());
  // The accessible name is the path followed by 401408 formatted, the second size given to
  // report.doc.
  EXPECT_EQ(map->accessibleName(),
            "/data/docs/report.doc, " + QString::fromStdString(FormatSize(401408, SizeFormat{})));

  // Each arrow lands on a tile beyond the matching edge, or stays at the map's edge.
  const struct {
    Qt::Key key;
    int dx, dy;
  } moves[] = {
      {Qt::Key_Right, 1, 0}, {Qt::Key_Down, 0, 1}, {Qt::Key_Left, -1, 0}, {Qt::Key_Up, 0, -1}};
  int moved = 0;
  for (const auto& move : moves) {
    // value(0) gives an invalid index if nothing is selected, which the assert after the key press
    // catches.
    const QModelIndex from = Selected().value(0);
    const QRect before = map->NodeRect(from);
    QTest::keyClick(map.get(), move.key);
    const QModelIndex to = Selected().value(0);
    ASSERT_TRUE(to.isValid());
    // Staying on the same tile means the tile already touches that edge of the map, so nothing is
    // checked for this move.
    if (to == from) continue;
    ++moved;
    const QRect after = map->NodeRect(to);
    const std::string where = model.PathOf(to).toStdString();
    if (move.dx > 0) {
      // The tile moved to must start at or beyond the matching edge of the tile moved from.
      EXPECT_GE(after.left(), before.right()) << where;
    } else if (move.dx < 0) {
      EXPECT_LE(after.right(), before.left()) << where;
    } else if (move.dy > 0) {
      EXPECT_GE(after.top(), before.bottom()) << where;
    } else {
      EXPECT_LE(after.bottom(), before.top()) << where;
    }
    EXPECT_TRUE(map->accessibleName().startsWith(model.PathOf(to) + ", "));
  }
  // At least two of the four moves must leave the current tile, so the check cannot pass with
  // every arrow staying put.
  EXPECT_GE(moved, 2);

  QTest::mouseClick(map.get(), Qt::LeftButton, {}, map->NodeRect(report).center());
  // Return zooms to the selected file's folder. Backspace then goes up to /data.
  QTest::keyClick(map.get(), Qt::Key_Return);
  EXPECT_EQ(map->ZoomRoot(), At("/data/docs"));
  QTest::keyClick(map.get(), Qt::Key_Backspace);
  EXPECT_EQ(map->ZoomRoot(), At("/data"));
}

TEST_F(TreemapViewTest, ScreenImageEqualsThePngExportInsideTheBorder) {
  std::vector<std::u16string> top12 = {u".mkv", u".mp3", u".doc", u".txt"};
  top12.resize(12, u"*");
  map->SetColors(TreemapColorSettings{}, top12);
  ASSERT_TRUE(Drawn());
  // Drops the 4-pixel border, which the export does not draw.
  const QImage screen = map->Image().copy(4, 4, kWidth - 8, kHeight - 8);

  const std::filesystem::path png = std::filesystem::temp_directory_path() /
                                    ("quarvel_treemap_view_" + std::to_string(::getpid()) + ".png");
  TreemapImageRequest request;
  request.model = &model.Tree();
  request.sources = {&t.files};
  request.width = kWidth - 8;
  request.height = kHeight - 8;
  request.show_allocated = true;
  request.ext_sizes_top12 = top12;
  request.font_family = map->LabelFontFamily().toStdString();
  // The export's label font is sized at 0.8 of the map's label pixel size, so both draw the same
  // text.
  request.font_pixel_size = static_cast<int>(0.8 * map->LabelFontPixelSize());
  request.output_path = png.string();
  std::string error;
  ASSERT_TRUE(RenderTreemapPng(request, error)) << error;
  // Converted to the screen image's format, so pixel() values compare like with like.
  const QImage file =
      QImage(QString::fromStdString(png.string())).convertToFormat(QImage::Format_RGB32);
  std::filesystem::remove(png);

  ASSERT_EQ(file.size(), screen.size());
  int different = 0;
  for (int y = 0; y < file.height(); ++y) {
    for (int x = 0; x < file.width(); ++x) different += file.pixel(x, y) != screen.pixel(x, y);
  }
  EXPECT_EQ(different, 0);
  // The border itself is black.
  EXPECT_EQ(map->Image().pixel(1, 1), qRgb(0, 0, 0));  // the border

  // The labels are part of what was compared: without them the export differs.
  request.show_labels = false;
  // The same request without labels, used to count how many pixels the labels cover.
  ASSERT_TRUE(RenderTreemapPng(request, error)) << error;
  const QImage unlabelled =
      QImage(QString::fromStdString(png.string())).convertToFormat(QImage::Format_RGB32);
  std::filesystem::remove(png);
  int label_pixels = 0;
  for (int y = 0; y < file.height(); ++y) {
    for (int x = 0; x < file.width(); ++x)
      label_pixels += file.pixel(x, y) != unlabelled.pixel(x, y);
  }
  // More than 100 pixels differ, so the equality above really covered labels.
  EXPECT_GT(label_pixels, 100);
}

TEST_F(TreemapViewTest, RequestsWhileDrawingGiveOneMoreDrawingAndResizesWaitToSettle) {
  ASSERT_TRUE(Drawn());
  std::counting_semaphore<8> gate(0);
  // The hook blocks the worker on the semaphore, so the first drawing stays running while more
  // requests arrive.
  map->Renderer()->SetWorkerHookForTesting([&gate] { gate.acquire(); });
  QSignalSpy finished(map.get(), &TreemapView::drawingFinished);
  const int before = Started();
  map->Redraw();
  ASSERT_TRUE(map->Drawing());
  map->Redraw();
  map->SetShowLabels(false);
  map->Redraw();
  // While it runs, the later redraw requests and the label change start nothing more.
  EXPECT_EQ(Started(), before + 1);
  // Eight permits are enough for the blocked drawing and any that follow it.
  gate.release(8);
  ASSERT_TRUE(finished.wait(10000));
  // The 300 ms wait lets a queued drawing start and run. The counts then show that exactly one
  // more drawing started and one drawingFinished was seen.
  QTest::qWait(300);
  EXPECT_EQ(Started(), before + 2);
  EXPECT_EQ(finished.count(), 1);
  map->Renderer()->SetWorkerHookForTesting({});

  // Three sizes in a row: nothing until the size rests, then one drawing at the last size.
  const int resized = Started();
  // The resizes come in a row with no wait, so none of them starts a drawing at once.
  map->resize(410, 300);
  map->resize(420, 300);
  map->resize(430, 310);
  QCoreApplication::processEvents();
  EXPECT_EQ(Started(), resized);
  ASSERT_TRUE(finished.wait(10000));
  EXPECT_EQ(Started(), resized + 1);
  // The single drawing uses the last size.
  EXPECT_EQ(map->Image().size(), QSize(430, 310));
}

TEST_F(TreemapViewTest, TreeChangeDimsTheImageDropsRectanglesAndKeepsTheZoomByPath) {
  ASSERT_TRUE(Drawn());
  tree.selectionModel()->select(At("/data/docs"),
                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  map->Zoom();
  ASSERT_TRUE(Drawn());
  const QPoint middle(kWidth / 2, kHeight / 2);
  // grab renders the widget as painted on screen, including any dimming, not just the stored
  // image.
  const QColor lit = map->grab().toImage().pixelColor(middle);

  // Starting a tree change drops the layout, so hits return nothing and the shown picture is
  // darker than before.
  map->BeginTreeChange();
  EXPECT_FALSE(map->HasLayout());
  EXPECT_FALSE(map->IndexAt(middle).isValid());
  EXPECT_LT(map->grab().toImage().pixelColor(middle).lightness(), lit.lightness());
  const int started = Started();
  map->Redraw();
  map->resize(kWidth + 10, kHeight);
  QTest::qWait(250);
  // Neither the redraw request nor the resize starts a drawing during the tree change.
  EXPECT_EQ(Started(), started);  // nothing is drawn meanwhile

  model.Load({&t.files});  // the rebuilt tree: new indexes
  // Ending the change looks up the zoom root again by its path in the rebuilt model, then draws.
  map->EndTreeChange();
  ASSERT_TRUE(Drawn());
  EXPECT_EQ(map->ZoomRoot(), At("/data/docs"));
  EXPECT_EQ(PathAt(middle).left(10), "/data/docs");
}

// A rescan whose drawing takes a while: the dimmed old picture says that the new one is being
// drawn, until it arrives or the drawing is cancelled. Quick drawings show nothing.
TEST_F(TreemapViewTest, ALongDrawingSaysSoUntilItEndsOrIsCancelled) {
  ASSERT_TRUE(Drawn());
  const QPoint middle(kWidth / 2, kHeight / 2);
  // White notice text in the middle of the map; the map's own labels are grey.
  const auto notice_painted = [&] {
    const QImage shown = map->grab().toImage();
    for (int y = middle.y() - 10; y <= middle.y() + 10; ++y) {
      for (int x = middle.x() - 60; x <= middle.x() + 60; ++x) {
        if (shown.pixelColor(x, y) == QColor(255, 255, 255)) return true;
      }
    }
    return false;
  };
  // The hook tries the gate for at most one second, so a drawing left waiting still ends and a
  // cancel does not wait forever.
  std::counting_semaphore<8> gate(0);
  // Each drawing waits for the gate, at most a second (a cancel waits for the worker).
  map->Renderer()->SetWorkerHookForTesting(
      [&gate] { (void)gate.try_acquire_for(std::chrono::milliseconds(1000)); });
  // A tree change that always ends with a drawing running, held back by the hook.
  const auto rescan = [&] {
    map->BeginTreeChange();
    model.Load({&t.files});
    map->EndTreeChange();
    ASSERT_TRUE(map->Drawing());
  };

  rescan();
  // At half the delay no notice is set or painted.
  QTest::qWait(TreemapView::kDrawingNoticeMs / 2);
  EXPECT_EQ(map->DrawingNotice(), "");
  EXPECT_FALSE(notice_painted());
  QTest::qWait(TreemapView::kDrawingNoticeMs);
  // After the full delay has passed the notice appears as white text.
  EXPECT_EQ(map->DrawingNotice(), "Drawing treemap...");
  EXPECT_TRUE(notice_painted());
  // Releasing the gate lets the drawing finish, and the notice goes with it.
  gate.release();
  ASSERT_TRUE(Drawn());
  EXPECT_EQ(map->DrawingNotice(), "");
  EXPECT_FALSE(notice_painted());

  // Cancelled by the next tree change: the notice goes with the drawing.
  rescan();
  QTest::qWait(TreemapView::kDrawingNoticeMs + 200);
  ASSERT_TRUE(notice_painted());
  // A new tree change cancels the running drawing and removes the notice at once.
  map->BeginTreeChange();
  EXPECT_FALSE(map->Drawing());
  EXPECT_FALSE(notice_painted());
  // The hook is cleared before the change ends, so the final drawing is not held back.
  map->Renderer()->SetWorkerHookForTesting({});
  map->EndTreeChange();
  ASSERT_TRUE(Drawn());
}

TEST(TreemapTexts, HintShowsPathAndSizesWithUncountedAllocationInParentheses) {
  RecordTree t(u"/h");
  PMFT_RECORD folder = t.Folder(t.root, u"sub");
  PMFT_RECORD file = t.File(folder, u"a.bin", 1000, 4096);
  PMFT_RECORD link = t.File(folder, u"b.bin", 2000, 8192);
  t.Finish();
  // A file not counted in the totals shows its allocated size in parentheses.
  link->DoNotCountFlag = true;
  const SizeFormat f;
  const auto size = [&](uint64_t v) { return QString::fromStdString(FormatSize(v, f)); };
  EXPECT_EQ(TreemapHintText(*file, f),
            "/h/sub/a.bin\nSize: " + size(1000) + "\nAllocated: " + size(4096));
  EXPECT_EQ(TreemapHintText(*link, f),
            "/h/sub/b.bin\nSize: " + size(2000) + "\nAllocated: (" + size(8192) + ")");
  EXPECT_EQ(TreemapHintText(*folder, f),
            "/h/sub\nSize: " + size(folder->SubFoldersTotSize()) +
                "\nAllocated: " + size(folder->SubFoldersTotSizeAlloc()));
  // With no scan marks the note is empty, and the hint above shows plain sizes.
  EXPECT_EQ(QString::fromStdString(ScanMarkNote({&t.files}, *folder)), "");
  // A folder the scan could not read: its totals are lower bounds, and the hint says why.
  t.files.Marks.MarkUnread(*folder, "Permission denied");
  const QString note = QString::fromStdString(ScanMarkNote({&t.files}, *folder));
  EXPECT_EQ(note, "Could not be read: Permission denied");
  // With a note, both sizes are prefixed with ≥ as lower bounds, and the note forms the hint's
  // last line.
  EXPECT_EQ(TreemapHintText(*folder, f, note),
            "/h/sub\nSize: \u2265 " + size(folder->SubFoldersTotSize()) + "\nAllocated: \u2265 " +
                size(folder->SubFoldersTotSizeAlloc()) + "\n" + note);
  // The accessible text uses the allocated size only, with the same ≥ and the note after it.
  EXPECT_EQ(TreemapAccessibleText(*folder, true, f, note),
            "/h/sub, \u2265 " + size(folder->SubFoldersTotSizeAlloc()) + ", " + note);
}

TEST_F(TreemapViewTest, HintWaitsAfterEachNewItemButNotWithinOne) {
  ASSERT_TRUE(Drawn());
  const QRect movie = map->NodeRect(At("/data/movie.mkv"));
  QTest::mouseMove(map.get(), movie.center());
  // Entering a tile starts the hint delay. The hover text already shows the path.
  EXPECT_TRUE(map->HintPending());
  EXPECT_EQ(map->HoverText(), "/data/movie.mkv");
  QTest::qWait(TreemapView::kHintDelayMs + 100);
  EXPECT_FALSE(map->HintPending());
  EXPECT_TRUE(map->HintText().startsWith("/data/movie.mkv\nSize: "));
  // Moving within the same tile does not restart the delay. Moving onto a new tile starts it
  // again.
  QTest::mouseMove(map.get(), movie.center() + QPoint(5, 5));
  EXPECT_FALSE(map->HintPending());
  QTest::mouseMove(map.get(), map->NodeRect(At("/data/docs/report.doc")).center());
  EXPECT_TRUE(map->HintPending());
}

}  // namespace
}  // namespace quarvel
