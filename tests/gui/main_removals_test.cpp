// After items are removed from a scanned folder, every view of the window shows the totals
// without them: the folder tree, the file types table, the treemap, the File View and the
// information panel.
#include <gtest/gtest.h>

#include <QAction>
#include <QItemSelectionModel>
#include <QLabel>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "core/model/ntfs_files.h"
#include "core/treemap/treemap_draw.h"
#include "gui/fileops/delete_dialogs.h"
#include "gui/fileops/file_delete.h"
#include "gui/search/file_list_model.h"
#include "gui/search/file_search_page.h"
#include "gui/tree/folder_tree_item_model.h"
#include "gui/tree/folder_tree_view.h"
#include "gui/treemap/treemap_view.h"
#include "gui/types/file_types_model.h"
#include "gui/types/file_types_view.h"
#include "main_window_fixture.h"
#include "support/scoped_mount.h"

namespace quarvel {
namespace {

using testing::MountSetup;
using testing::ScopedMount;

// How the file goes: removed by another program, or deleted through the window. Either way
// the folder monitor reports it.
enum class Removal { kOnDisk, kWindowDelete };

// A folder on a small file system of its own, so that the information panel's used space is
// what the scan found and nothing else writes there: disc.iso, photo.jpg, notes/a.txt and
// notes/b.txt.
class RemovalRefreshTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    fs::create_directories(Dir() / "fs");
    mount_ =
        std::make_unique<ScopedMount>((Dir() / "fs").string(), MountSetup::Of("tmpfs", "size=16m"));
    ASSERT_TRUE(mount_->mounted());
    data_ = Dir() / "fs" / "data";
    test::WriteFileOfSize((data_ / "disc.iso").string(), 3000000);
    test::WriteFileOfSize((data_ / "photo.jpg").string(), 700000);
    test::WriteFileOfSize((data_ / "notes" / "a.txt").string(), 200000);
    test::WriteFileOfSize((data_ / "notes" / "b.txt").string(), 100000);
    window_ = Open();
    window_->resize(1000, 700);
    ScanAndWait(*window_, data_.string());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->ActiveMonitorCount() == 1; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Types().RowOfExtension(u".iso") >= 0; }, 10000));
    ASSERT_TRUE(MapDrawn());
  }
  void TearDown() override {
    hold_workers_ = false;
    window_.reset();  // lets go of the file system before it is unmounted
    mount_.reset();
  }

  FileTypesItemModel& Types() {
    return *qobject_cast<FileTypesItemModel*>(window_->TypesView()->model());
  }
  FileSearchPage& Page() { return *window_->FilePage(); }
  QModelIndex At(const fs::path& path, int column = 0) {
    const QModelIndex index =
        window_->TreeModel()->FindNodeByPath(QString::fromStdString(path.string()));
    return index.siblingAtColumn(column);
  }
  void ShowPage(int page) {
    window_->findChild<QTabWidget*>("PageControl1")->setCurrentIndex(page);
  }
  bool MapDrawn() {
    TreemapView* map = window_->Treemap();
    return QTest::qWaitFor([map] { return map->HasLayout() && !map->Drawing(); }, 10000);
  }
  bool ListLoaded() {
    return QTest::qWaitFor([&] { return Page().Loaded() && !Page().Busy(); }, 10000);
  }

  void Remove(const fs::path& path, Removal removal) {
    if (removal == Removal::kOnDisk) {
      fs::remove(path);
      return;
    }
    window_->Deleter()->SetAskFunction([](QWidget*, const DeleteQuestion&) { return true; });
    ShowPage(0);
    QItemSelectionModel* selection = window_->TreeView()->selectionModel();
    selection->select(At(path), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QSignalSpy finished(window_->Deleter(), &FileDeleter::finished);
    window_->Action("actDeleteNoRecycle")->trigger();
    ASSERT_TRUE(finished.wait(10000));
    ShowPage(1);
  }

  // What each view shows as the allocated total of the whole result, in the window's units.
  struct ShownTotal {
    const char* view;
    std::function<QString()> text;
  };
  std::vector<ShownTotal> ShownTotals() {
    const SizeFormat& format = Page().Model()->GetSizeFormat();
    return {
        {"treemap root label",
         [this] {
           const std::u16string head = data_.u16string() + u"/";
           for (const TreemapLabel& label : window_->Treemap()->Labels()) {
             if (label.kind == TreemapLabelKind::kFolder && label.head == head) {
               return QString::fromStdU16String(label.tail);
             }
           }
           return QStringLiteral("no label");
         }},
        {"file types",
         [this, format] {
           uint64_t allocated = 0;
           for (const TExtNodeData& row : Types().Rows()) allocated += row.TotalAlloc;
           return QStringLiteral("(%1)").arg(QString::fromStdString(FormatSize(allocated, format)));
         }},
        {"File View totals",
         [this] {
           const QString totals = Page().TotalsText();
           return QStringLiteral("(") + totals.mid(totals.lastIndexOf(QStringLiteral(": ")) + 2);
         }},
        {"information panel",
         [this] {
           return QStringLiteral("(%1)").arg(window_->findChild<QLabel*>("lblSpaceUsed")->text());
         }},
    };
  }
  // Every view against the folder tree's root.
  void ExpectTotalsAgreeWithTheTree() {
    const QString tree = QStringLiteral("(%1)").arg(At(data_, kColAllocated).data().toString());
    for (const ShownTotal& shown : ShownTotals()) {
      EXPECT_EQ(shown.text().toStdString(), tree.toStdString()) << shown.view;
    }
  }

  std::unique_ptr<ScopedMount> mount_;
  fs::path data_;
  std::unique_ptr<TfrmQuarvelMain> window_;
  std::atomic<bool> hold_workers_{false};
};

class RemovalWaysTest : public RemovalRefreshTest, public ::testing::WithParamInterface<Removal> {};

TEST_P(RemovalWaysTest, EveryViewShowsTheTotalsWithoutTheRemovedFile) {
  // The File View is open when the removal comes: it lists its files anew by itself.
  ShowPage(1);
  ASSERT_TRUE(ListLoaded());
  ASSERT_EQ(Page().Model()->rowCount(), 4);
  ExpectTotalsAgreeWithTheTree();
  const uint64_t allocated_before =
      window_->TreeModel()->NodeData(At(data_))->Record->SubFoldersTotSizeAlloc();

  QSignalSpy refreshed(window_.get(), &TfrmQuarvelMain::resultsRefreshed);
  Remove(data_ / "disc.iso", GetParam());
  ASSERT_TRUE(refreshed.wait(10000));
  ASSERT_TRUE(ListLoaded());
  const TMFT_RECORD& root = *window_->TreeModel()->NodeData(At(data_))->Record;
  ASSERT_LT(root.SubFoldersTotSizeAlloc(), allocated_before - 2900000) << "the tree kept the file";

  // The File View: three files, their shares of the new total adding up to all of it.
  const FileListModel& list = *Page().Model();
  EXPECT_EQ(list.rowCount(), 3);
  double percent = 0;
  for (int row = 0; row < list.rowCount(); ++row) {
    EXPECT_NE(list.index(row, kFlColName).data().toString(), "disc.iso");
    percent += list.index(row, 0).data(FileListModel::kPercentRole).toDouble();
  }
  EXPECT_NEAR(percent, 100.0, 0.01);
  EXPECT_EQ(list.Result().TotFilesAlloc, root.SubFoldersTotSizeAlloc());

  // The tree page: the treemap draws anew when it is shown again.
  ShowPage(0);
  ASSERT_TRUE(MapDrawn());
  EXPECT_EQ(Types().RowOfExtension(u".iso"), -1);
  EXPECT_TRUE(window_->Treemap()->NodeRect(At(data_ / "disc.iso")).isEmpty());
  ExpectTotalsAgreeWithTheTree();
}

TEST_F(RemovalRefreshTest, ARefreshDueWhileAWorkerReadsTheRecordsFollowsIt) {
  // The refresh comes due when the test says so.
  auto* refresh_timer = window_->findChild<QTimer*>(QStringLiteral("timRefreshTree"));
  ASSERT_NE(refresh_timer, nullptr);
  refresh_timer->setInterval(60000);
  QSignalSpy refreshed(window_.get(), &TfrmQuarvelMain::resultsRefreshed);
  Remove(data_ / "disc.iso", Removal::kOnDisk);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->DeletedNodes().empty(); }, 10000));
  // The file types are swept anew (F8 off and on), and that sweep is held while the refresh
  // comes due.
  hold_workers_ = true;
  window_->SetWorkerHookForTesting([this] {
    while (hold_workers_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  window_->Action("actShowFileTypes")->trigger();
  window_->Action("actShowFileTypes")->trigger();
  refresh_timer->start(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->DeletedNodes().empty(); }, 10000))
      << "the tree was not refreshed";
  QTest::qWait(100);
  EXPECT_EQ(refreshed.count(), 0);
  window_->SetWorkerHookForTesting({});
  hold_workers_ = false;
  ASSERT_TRUE(refreshed.wait(10000));
  ASSERT_TRUE(MapDrawn());
  ShowPage(1);
  ASSERT_TRUE(ListLoaded());
  ExpectTotalsAgreeWithTheTree();
}

INSTANTIATE_TEST_SUITE_P(BothWays, RemovalWaysTest,
                         ::testing::Values(Removal::kOnDisk, Removal::kWindowDelete),
                         [](const ::testing::TestParamInfo<Removal>& info) {
                           return info.param == Removal::kOnDisk ? "RemovedOnDisk"
                                                                 : "DeletedInTheWindow";
                         });

}  // namespace
}  // namespace quarvel
