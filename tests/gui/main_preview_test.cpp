// The window while a folder walk runs: the tree, the file types table and the treemap show
// what was read so far, with what is still to be read marked; expanding, selecting and sorting
// work meanwhile and outlast every refresh; Cancel keeps the rows; the result replaces the
// preview; and the event loop never stalls for long while previews arrive.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

#include "core/model/scan_preview.h"
#include "core/views/folder_tree_model.h"
#include "gui/session/scan_controller.h"
#include "gui/tree/folder_tree_item_model.h"
#include "gui/tree/folder_tree_view.h"
#include "gui/treemap/treemap_view.h"
#include "gui/types/file_types_view.h"
#include "main_window_fixture.h"

namespace quarvel {
namespace {

class MainPreviewTest : public MainWindowTest {
 protected:
  // `folders` folders d000, d001, ..., each with a subfolder "s" and `files` files in both.
  fs::path MakeTree(int folders, int files) {
    const fs::path tree = Dir() / "tree";
    for (int d = 0; d < folders; ++d) {
      char name[16];
      std::snprintf(name, sizeof name, "d%03d", d);
      fs::create_directories(tree / name / "s");
      for (int f = 0; f < files; ++f) {
        std::ofstream(tree / name / ("f" + std::to_string(f) + ".dat"))
            << std::string(100 + f, 'x');
        std::ofstream(tree / name / "s" / ("g" + std::to_string(f) + ".txt"))
            << std::string(50, 'y');
      }
    }
    return tree;
  }

  // Every folder the walk lists takes `delay_ms` more while `slow_` is set.
  void SlowDown(TfrmQuarvelMain& window, int delay_ms) {
    window.SetScanFolderHookForTesting([this, delay_ms] {
      if (slow_) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    });
  }

  static QModelIndex Find(TfrmQuarvelMain& window, const fs::path& path) {
    return window.TreeModel()->FindNodeByPath(QString::fromStdString(path.string()));
  }

  static QString Text(const QModelIndex& index, int column, int role = Qt::DisplayRole) {
    return index.sibling(index.row(), column).data(role).toString();
  }

  // Notes of every row of the tree as it is built (tooltips of the Folder column).
  static QStringList Notes(TfrmQuarvelMain& window) {
    QStringList notes;
    FolderTreeItemModel* model = window.TreeModel();
    model->Tree().WalkAll({}, [&](const TreeWalkItem& item) {
      if (item.id != kNoTreeNode) {
        const QString note = model->IndexOf(item.id).data(Qt::ToolTipRole).toString();
        if (!note.isEmpty()) notes << note;
      }
      return WalkStep::kContinue;
    });
    return notes;
  }

  std::atomic<bool> slow_{true};
};

TEST_F(MainPreviewTest, TheTreeShowsWhatWasReadAndKeepsItsStateUntilCancelKeepsTheRows) {
  const fs::path tree = MakeTree(150, 4);
  auto window = Open();
  SlowDown(*window, 40);
  QSignalSpy previews(&window->Session().Scan(), &ScanController::previewReady);
  QSignalSpy finished(window.get(), &TfrmQuarvelMain::scanFinished);
  window->ScanPath(QString::fromStdString(tree.string()));
  FolderTreeItemModel* model = window->TreeModel();

  // Rows come before the end of the scan; the root's totals are lower bounds, a folder still
  // to be read says so.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Find(*window, tree / "d003" / "s").isValid(); }, 30000));
  ASSERT_TRUE(window->ScanInProgress());
  const QModelIndex root = model->index(0, 0);
  EXPECT_TRUE(Text(root, kColSize).startsWith(QStringLiteral("\u2265 ")))
      << Text(root, kColSize).toStdString();
  EXPECT_EQ(Text(root, kColFolder, Qt::ToolTipRole),
            "The total is incomplete: parts below are still being read");
  EXPECT_TRUE(Notes(*window).contains("Not read yet: the scan is still running"));

  // Expanded, selected and sorted by name: the next refreshes keep all three.
  const QModelIndex d003 = Find(*window, tree / "d003");
  window->TreeView()->expand(d003);
  window->TreeView()->setCurrentIndex(d003);
  window->TreeView()->header()->sectionClicked(kColFolder);
  ASSERT_EQ(model->Sort(), (TreeSort{kColFolder, false}));
  const int seen = previews.count();
  ASSERT_TRUE(QTest::qWaitFor([&] { return previews.count() >= seen + 2; }, 30000));
  ASSERT_TRUE(window->ScanInProgress());
  const QModelIndex again = Find(*window, tree / "d003");
  ASSERT_TRUE(again.isValid());
  EXPECT_TRUE(window->TreeView()->isExpanded(again));
  EXPECT_TRUE(window->TreeView()->selectionModel()->isSelected(again));
  EXPECT_EQ(window->TreeView()->currentIndex(), again);
  EXPECT_EQ(model->Sort(), (TreeSort{kColFolder, false}));
  EXPECT_EQ(Text(model->index(0, 0, model->index(0, 0)), kColFolder), "d000");
  // The treemap draws a preview too.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->Treemap()->HasLayout(); }, 30000));
  EXPECT_TRUE(window->ScanInProgress());

  // Cancel keeps what was read, marked as a cancel marks it, and nothing else.
  window->findChild<QPushButton*>("btnCancel")->click();
  ASSERT_TRUE(finished.count() > 0 || finished.wait(60000));
  ASSERT_EQ(model->rowCount(), 1);
  EXPECT_GT(model->rowCount(model->index(0, 0)), 3);
  const QModelIndex kept = Find(*window, tree / "d003");
  ASSERT_TRUE(kept.isValid());
  EXPECT_TRUE(window->TreeView()->isExpanded(kept));
  const QStringList notes = Notes(*window);
  EXPECT_FALSE(notes.contains("Not read yet: the scan is still running"));
  EXPECT_FALSE(notes.filter("still being read").size() > 0);
  EXPECT_TRUE(window->StatusText().startsWith("Scan cancelled"))
      << window->StatusText().toStdString();
  EXPECT_FALSE(window->Treemap()->ShowsPreview());
}

TEST_F(MainPreviewTest, TheResultReplacesThePreviewAndItsMarks) {
  const fs::path tree = MakeTree(60, 3);
  auto window = Open();
  if (!window->Action("actShowFileTypes")->isChecked()) {
    window->Action("actShowFileTypes")->trigger();
  }
  SlowDown(*window, 40);
  QSignalSpy finished(window.get(), &TfrmQuarvelMain::scanFinished);
  window->ScanPath(QString::fromStdString(tree.string()));
  // The file types table shows what was read so far.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return window->TypesView()->model()->rowCount() == 2; }, 30000));
  ASSERT_TRUE(window->ScanInProgress());
  const QModelIndex d001 = Find(*window, tree / "d001");
  ASSERT_TRUE(d001.isValid());
  window->TreeView()->expand(d001);
  slow_ = false;
  ASSERT_TRUE(finished.count() > 0 || finished.wait(60000));
  EXPECT_TRUE(window->StatusText().contains("Scan complete")) << window->StatusText().toStdString();
  EXPECT_TRUE(Notes(*window).isEmpty()) << Notes(*window).join('\n').toStdString();
  const QModelIndex root = window->TreeModel()->index(0, 0);
  EXPECT_FALSE(Text(root, kColSize).startsWith(QStringLiteral("\u2265")));
  EXPECT_EQ(Text(root, kColFiles), "360");
  EXPECT_TRUE(window->TreeView()->isExpanded(Find(*window, tree / "d001")));
  EXPECT_FALSE(window->Treemap()->ShowsPreview());
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return window->TypesView()->model()->rowCount() == 2; }, 30000));
}

// The longest pause of the event loop while a walk of a few thousand folders hands over
// previews: a timer ticking every 5 ms notes the largest gap between its ticks.
TEST_F(MainPreviewTest, TheEventLoopKeepsTurningWhilePreviewsArrive) {
  const fs::path tree = MakeTree(1500, 8);
  auto window = Open();
  if (!window->Action("actShowFileTypes")->isChecked()) {
    window->Action("actShowFileTypes")->trigger();
  }
  SlowDown(*window, 2);
  QSignalSpy previews(&window->Session().Scan(), &ScanController::previewReady);
  QSignalSpy finished(window.get(), &TfrmQuarvelMain::scanFinished);
  QElapsedTimer clock;
  qint64 last = -1;
  qint64 longest = 0;
  QTimer ticker;
  ticker.setInterval(5);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    if (last >= 0) longest = std::max(longest, now - last);
    last = now;
  });
  bool expanded = false;
  QObject::connect(&window->Session().Scan(), &ScanController::previewReady, [&] {
    // Expanded rows are found again at every refresh: part of what each one costs.
    if (expanded) return;
    const QModelIndex first = window->TreeModel()->index(0, 0, window->TreeModel()->index(0, 0));
    if (!first.isValid()) return;
    window->TreeView()->expand(first);
    expanded = true;
  });
  clock.start();
  ticker.start();
  window->ScanPath(QString::fromStdString(tree.string()));
  ASSERT_TRUE(finished.wait(120000));
  ticker.stop();
  std::cout << "longest event loop stall: " << longest << " ms over " << clock.elapsed()
            << " ms with " << previews.count() << " previews" << std::endl;
  EXPECT_GE(previews.count(), 2);
  EXPECT_LE(longest, 250);
}

}  // namespace
}  // namespace quarvel
