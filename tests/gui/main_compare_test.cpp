// The window compared with an earlier scan: a snapshot and a file list saved by headless
// runs before the folder changed give the same change columns; a rescan is compared again;
// Clear Comparison and a file that is no earlier scan leave the plain view.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <functional>
#include <optional>

#include "core/views/folder_tree_model.h"
#include "gui/search/file_search_page.h"
#include "gui/search/filter_history_edit.h"
#include "gui/tree/folder_tree_item_model.h"
#include "main_window_fixture.h"

namespace quarvel {
namespace {

class MainCompareTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    data_ = Dir() / "data";
    fs::create_directories(data_ / "sub");
    Write("same.txt", 100);
    Write("grow.bin", 1000);
    Write("gone.txt", 50);
    Write("sub/keep", 10);
    // The earlier scan, saved both ways by one headless run.
    QProcess run;
    run.start(QStringLiteral(QUARVEL_BINARY_DIR "/quarvel"),
              {QString::fromStdString("--export=" + (Dir() / "before.csv").string()),
               QString::fromStdString("--snapshot=" + (Dir() / "before.qvsnap").string()),
               QString::fromStdString(data_.string())});
    ASSERT_TRUE(run.waitForFinished(60000));
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    // What happened since.
    Write("grow.bin", 3000);
    fs::remove(data_ / "gone.txt");
    Write("new.txt", 20);
  }

  void Write(const std::string& name, size_t bytes) {
    std::ofstream(data_ / name) << std::string(bytes, 'x');
  }

  // Compares through the window and waits until the views show it.
  static void Compare(TfrmQuarvelMain& window, const fs::path& file) {
    QSignalSpy shown(&window, &TfrmQuarvelMain::comparisonShown);
    window.CompareWithEarlierScan(QString::fromStdString(file.string()));
    ASSERT_TRUE(shown.wait(30000)) << "no comparison shown for " << file;
  }

  // The row of a name below the root, and a column's cell of it.
  static QModelIndex Row(FolderTreeItemModel& model, const QString& name, int column) {
    const QModelIndex root = model.index(0, 0);
    for (int row = 0; row < model.rowCount(root); ++row) {
      if (model.index(row, kColFolder, root).data().toString() == name) {
        return model.index(row, column, root);
      }
    }
    return {};
  }

  fs::path data_;
};

TEST_F(MainCompareTest, SnapshotAndFileListGiveTheChangeColumns) {
  auto window = Open();
  ScanAndWait(*window, data_.string());
  FolderTreeItemModel& model = *window->TreeModel();
  FolderTreeView& view = *window->TreeView();
  auto* status = window->findChild<QLabel*>("sbComparison");
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(view.isColumnHidden(kColSizeChange));
  EXPECT_FALSE(window->Action("actClearComparison")->isEnabled());

  for (const char* earlier : {"before.qvsnap", "before.csv"}) {
    SCOPED_TRACE(earlier);
    Compare(*window, Dir() / earlier);
    for (int column : {kColSizeChange, kColAllocatedChange, kColFilesChange}) {
      EXPECT_FALSE(view.isColumnHidden(column)) << column;
    }
    EXPECT_TRUE(status->isVisible());
    EXPECT_TRUE(status->text().contains(earlier)) << status->text().toStdString();
    EXPECT_TRUE(window->Action("actClearComparison")->isEnabled());
    EXPECT_TRUE(window->Action("actShowTreemapChanges")->isEnabled());

    struct Case {
      const char* name;
      int sign;           // of the size change
      const char* files;  // the Δ Files text
    } cases[] = {
        {"grow.bin", +1, ""},  // a file's count changes only when it is new or gone
        {"new.txt", +1, "+1"},
        {"same.txt", 0, ""},
        {"sub", 0, "0"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const QModelIndex size = Row(model, c.name, kColSizeChange);
      ASSERT_TRUE(size.isValid());
      EXPECT_EQ(size.data(FolderTreeItemModel::kChangeSignRole).toInt(), c.sign);
      EXPECT_EQ(size.data().toString().startsWith('+'), c.sign > 0)
          << size.data().toString().toStdString();
      EXPECT_EQ(Row(model, c.name, kColFilesChange).data().toString(), QString(c.files));
    }
    // The root: +2000 grown, +20 new, -50 gone; one file new and one gone.
    const QModelIndex root = model.index(0, 0);
    const std::optional<TTreeNodeData> data = model.NodeData(root);
    ASSERT_TRUE(data);
    const std::optional<RecordChange> change = NodeChange(*data, model.Tree().Changes());
    ASSERT_TRUE(change);
    EXPECT_EQ(change->size, 2000 + 20 - 50);
    EXPECT_EQ(change->files, 0);
    EXPECT_EQ(model.index(0, kColFilesChange).data().toString(), QString("0"));

    // Sorted by the size change (a header click, descending first); the second comparison
    // keeps that sort and orders by its own values.
    if (model.Sort().column != kColSizeChange) emit view.header()->sectionClicked(kColSizeChange);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.SortPending(); }, 10000));
    EXPECT_EQ(model.Sort(), (TreeSort{kColSizeChange, true}));
    EXPECT_EQ(model.index(0, kColFolder, root).data().toString(), QString("grow.bin"));
  }

  // A rescan is compared with the same earlier scan once its records are loaded.
  QSignalSpy shown(window.get(), &TfrmQuarvelMain::comparisonShown);
  Write("new.txt", 5000);
  window->actScanExecute(TfrmQuarvelMain::ScanTrigger::kRescan);
  ASSERT_TRUE(shown.wait(60000));
  EXPECT_EQ(Row(model, "new.txt", kColSizeChange).data(FolderTreeItemModel::kChangeSignRole), 1);
  const std::optional<RecordChange> after =
      NodeChange(*model.NodeData(model.index(0, 0)), model.Tree().Changes());
  ASSERT_TRUE(after);
  EXPECT_EQ(after->size, 2000 + 5000 - 50);
  EXPECT_EQ(model.Sort(), (TreeSort{kColSizeChange, true})) << "the sort outlives the rescan";

  // Cleared: the plain view, sorted as before the change columns came.
  window->Action("actClearComparison")->trigger();
  EXPECT_TRUE(view.isColumnHidden(kColSizeChange));
  EXPECT_FALSE(status->isVisible());
  EXPECT_EQ(window->ShownComparison(), nullptr);
  EXPECT_FALSE(IsChangeColumn(model.Sort().column));
  EXPECT_FALSE(window->Action("actClearComparison")->isEnabled());
  EXPECT_FALSE(window->Action("actShowTreemapChanges")->isEnabled());
}

// In the File View's largest changes a file gone since the earlier scan is not on the disk:
// while one is selected the actions on files are disabled and their keys say why, rather
// than act on the other files alone.
TEST_F(MainCompareTest, ActionsRefuseASelectionWithAGoneFile) {
  auto window = Open();
  QStringList messages;
  CollectMessages(*window, messages);
  ScanAndWait(*window, data_.string());
  Compare(*window, Dir() / "before.qvsnap");
  FileSearchPage* page = window->FilePage();
  window->findChild<QTabWidget*>("PageControl1")->setCurrentWidget(page);
  page->findChild<QCheckBox*>(QStringLiteral("cbLargestChanges"))->click();
  QTreeView* list = page->ChangesView();
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount() == 3; }, 10000));
  const auto select = [&](std::initializer_list<const char*> names) {
    list->clearSelection();
    for (int row = 0; row < list->model()->rowCount(); ++row) {
      const QString name = list->model()->index(row, 0).data().toString();
      for (const char* wanted : names) {
        if (name == wanted) {
          list->selectionModel()->select(list->model()->index(row, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
      }
    }
  };
  QAction* remove = window->Action("actDeleteRecycle");

  select({"grow.bin", "new.txt"});
  EXPECT_TRUE(remove->isEnabled());
  EXPECT_EQ(page->SelectedRecords().size(), 2u);

  select({"grow.bin", "gone.txt"});
  EXPECT_FALSE(remove->isEnabled());
  EXPECT_TRUE(remove->toolTip().contains("no longer on the disk"))
      << remove->toolTip().toStdString();
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Delete);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages[0], remove->toolTip());
  EXPECT_TRUE(fs::exists(data_ / "grow.bin")) << "nothing was moved to the trash";

  select({"new.txt"});
  EXPECT_TRUE(remove->isEnabled());
}

// A filter hides the same of the earlier scan as of the current one: what it hides is not
// shown as removed, and the sums hold only what passes it, for a filter applied to the
// result as for one the scan ran with.
TEST_F(MainCompareTest, AFilterHidesTheSameOnBothSides) {
  auto window = Open();
  ScanAndWait(*window, data_.string());
  FolderTreeItemModel& model = *window->TreeModel();
  const auto root_change = [&] {
    const std::optional<TTreeNodeData> data = model.NodeData(model.index(0, 0));
    EXPECT_TRUE(data);
    return data ? NodeChange(*data, model.Tree().Changes()) : std::nullopt;
  };
  const auto show = [&](std::function<void()> change) {
    QSignalSpy shown(window.get(), &TfrmQuarvelMain::comparisonShown);
    change();
    ASSERT_TRUE(shown.wait(30000)) << "no comparison shown";
  };
  auto* include = window->findChild<FilterHistoryEdit*>("edFilterInclude");
  window->Action("actFilterScanResults")->trigger();  // the panel on

  for (const char* earlier : {"before.qvsnap", "before.csv"}) {
    SCOPED_TRACE(earlier);
    Compare(*window, Dir() / earlier);
    ASSERT_TRUE(root_change());
    EXPECT_EQ(root_change()->size, 2000 + 20 - 50);

    // Only the .txt files: new.txt +20 and gone.txt -50; grow.bin and sub/keep are hidden on
    // both sides, not removed.
    include->SetText(QStringLiteral("*.txt"));
    show([&] { window->Action("actApplyFilter")->trigger(); });
    ASSERT_TRUE(root_change());
    EXPECT_EQ(root_change()->size, 20 - 50);
    EXPECT_EQ(root_change()->files, 0);
    EXPECT_FALSE(Row(model, "grow.bin", kColSizeChange).isValid());
    EXPECT_FALSE(Row(model, "sub", kColSizeChange).isValid());

    // A scan made with the filter is compared the same way, with the earlier records
    // filtered before: the file is not read again (it may be gone meanwhile).
    fs::rename(Dir() / earlier, Dir() / "moved-away");
    show([&] { window->actScanExecute(TfrmQuarvelMain::ScanTrigger::kRescan); });
    fs::rename(Dir() / "moved-away", Dir() / earlier);
    ASSERT_TRUE(root_change());
    EXPECT_EQ(root_change()->size, 20 - 50);

    // The filter cleared: everything compared again.
    include->SetText(QString());
    show([&] { window->Action("actApplyFilter")->trigger(); });
    ASSERT_TRUE(root_change());
    EXPECT_EQ(root_change()->size, 2000 + 20 - 50);
  }
}

TEST_F(MainCompareTest, AFileThatIsNoEarlierScanIsRefusedWithItsReason) {
  auto window = Open();
  ScanAndWait(*window, data_.string());
  QStringList messages;
  window->SetMessageHandler([&](const QString& text, QMessageBox::Icon, auto) {
    messages << text;
    return QMessageBox::Ok;
  });
  struct Case {
    fs::path file;
    const char* reason;
  } cases[] = {
      {data_, "not a snapshot or a file list"},  // a folder is a scan of now
      {Dir() / "missing.qvsnap", "missing.qvsnap"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string());
    QSignalSpy failed(window.get(), &TfrmQuarvelMain::comparisonFailed);
    window->CompareWithEarlierScan(QString::fromStdString(c.file.string()));
    ASSERT_TRUE(failed.wait(30000));
    EXPECT_TRUE(failed.at(0).at(0).toString().contains(c.reason))
        << failed.at(0).at(0).toString().toStdString();
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.last().contains(c.reason));
    EXPECT_EQ(window->ShownComparison(), nullptr);
    EXPECT_TRUE(window->TreeView()->isColumnHidden(kColSizeChange));
  }
}

}  // namespace
}  // namespace quarvel
