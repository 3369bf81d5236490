// The window's file operations end to end: drops, removals reported by the monitors, the
// selection the operations act on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <QUrl>

#include <QClipboard>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMessageBox>
#include <fstream>
#include <iterator>

#include "core/model/ntfs_files.h"
#include "gui/fileops/delete_dialogs.h"
#include "gui/fileops/file_delete.h"
#include "gui/search/file_search_page.h"
#include "gui/tree/folder_tree_item_model.h"
#include "gui/tree/folder_tree_view.h"
#include "main_window_fixture.h"

namespace quarvel {
namespace {

// Adds two helpers to the window fixture for the tests below: a drop that imitates a file manager,
// and a file list that a separate headless run of the program exports.
class MainFileOpsTest : public MainWindowTest {
 protected:
  // Drops files on the window as a file manager would.
  static void Drop(TfrmQuarvelMain& window, const QList<QUrl>& urls) {
    // The mime data stays on the stack for the whole call, and both events point at it; sendEvent
    // delivers each event before it returns, so the data outlives them.
    QMimeData data;
    data.setUrls(urls);
    const QPoint pos(window.width() / 2, window.height() / 2);
    // The events are sent as a real drag sends them: enter first, then the drop at the same centre
    // point, so the window sees the data on entering before the drop arrives.
    QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QDropEvent drop(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
  }

  // A file list exported by a headless run of the program.
  std::string ExportFileList(const fs::path& folder, const std::string& name) {
    // The export goes into the test's Dir() under the given name, and the returned path is what a
    // later drop hands to the window.
    const fs::path out = Dir() / name;
    QProcess run;
    run.start(QStringLiteral(QUARVEL_BINARY_DIR "/quarvel"),
              {QString::fromStdString("--export=" + out.string()),
               QString::fromStdString(folder.string())});
    // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function that
    // returns a value; a failed run is reported and the path is still returned.
    EXPECT_TRUE(run.waitForFinished(60000));
    // On a non-zero exit, the child's standard error is printed with the failure.
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    return out.string();
  }
};

// A scanned folder with the window watching it: docs/ (two files), big.bin.
class ScannedFolderTest : public MainFileOpsTest {
 protected:
  // The sizes make the totals easy to trace: docs holds 10000 + 20000 = 30000 bytes, and the root
  // holds 30000 + 300000 = 330000, which are the numbers the tests check.
  void SetUp() override {
    MainFileOpsTest::SetUp();
    data_ = Dir() / "data";
    fs::create_directories(data_ / "docs");
    // Each temporary stream is flushed and closed at the end of its statement, so every file is
    // complete before the scan reads it.
    std::ofstream(data_ / "docs" / "a.txt") << std::string(10000, 'a');
    std::ofstream(data_ / "docs" / "b.txt") << std::string(20000, 'b');
    std::ofstream(data_ / "big.bin") << std::string(300000, 'c');
    window_ = Open();
    ScanAndWait(*window_, data_.string());
    // The monitor starts once the scan's folders are listed on a worker.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->ActiveMonitorCount() == 1; }, 10000));
  }

  // Looks a node up by its full path; an invalid index means the tree has no node for that path.
  QModelIndex At(const fs::path& path) {
    return window_->TreeModel()->FindNodeByPath(QString::fromStdString(path.string()));
  }
  // The record of the scanned root; the removal tests watch its SubFoldersTotSize shrink.
  const TMFT_RECORD& Root() { return *window_->TreeModel()->NodeData(At(data_))->Record; }
  // Replaces the selection with whole rows for the given paths; an unknown path ends Select with a
  // fatal failure that names the path.
  void Select(const std::vector<fs::path>& paths) {
    QItemSelectionModel* selection = window_->TreeView()->selectionModel();
    // Cleared first, so a selection made earlier in the test does not add to this one.
    selection->clearSelection();
    for (const fs::path& path : paths) {
      ASSERT_TRUE(At(path).isValid()) << path;
      selection->select(At(path), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }
  // Waits until the root's size is `size`, the monitor's removals marked and refreshed.
  bool RootSizeBecomes(uint64_t size) {
    // Polls up to 100 times at 50 ms, about 5 s in all, because the monitor's report and the tree
    // refresh arrive later; qWait keeps the event loop turning meanwhile.
    for (int i = 0; i < 100 && Root().SubFoldersTotSize() != size; ++i) QTest::qWait(50);
    return Root().SubFoldersTotSize() == size;
  }

  // Root of the scanned folder, below the test's Dir().
  fs::path data_;
  // The window owned by the test; a test may reset it and open a new one.
  std::unique_ptr<TfrmQuarvelMain> window_;
};

// Removing b.txt (20000 bytes) from outside the window should take the root from 330000 to 310000
// and docs from 30000 to 10000.
TEST_F(ScannedFolderTest, AFileRemovedByAnotherProgramIsMarkedAndItsFoldersShrink) {
  ASSERT_EQ(Root().SubFoldersTotSize(), 330000u);
  fs::remove(data_ / "docs" / "b.txt");
  ASSERT_TRUE(RootSizeBecomes(310000u));
  const QModelIndex docs = At(data_ / "docs");
  EXPECT_EQ(window_->TreeModel()->NodeData(docs)->Record->SubFoldersTotSize(), 10000u);
  // The item stays in the tree, struck out, and the refresh emptied the list of marks.
  const QModelIndex removed = At(data_ / "docs" / "b.txt");
  ASSERT_TRUE(removed.isValid());
  EXPECT_TRUE(removed.data(FolderTreeItemModel::kDeletedRole).toBool());
  // Gives the refresh time to run and clear the list of marks before the list is checked.
  QTest::qWait(300);
  EXPECT_TRUE(window_->DeletedNodes().empty());
  // A selection never holds a deleted item: copying its path copies nothing.
  QApplication::clipboard()->setText(QStringLiteral("before"));
  // The clipboard already holds a known text, so an unchanged clipboard shows that the copy found
  // nothing to copy.
  Select({data_ / "docs" / "b.txt"});
  window_->Action("actCopyPath")->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
}

TEST_F(ScannedFolderTest, DeletingFromTheWindowAsksNamesTheItemsAndTheMonitorMarksThem) {
  std::vector<DeleteQuestion> asked;
  // Stands in for the confirmation dialog: it records each question and answers yes, so the delete
  // goes ahead without user input.
  window_->Deleter()->SetAskFunction([&](QWidget*, const DeleteQuestion& question) {
    asked.push_back(question);
    return true;
  });
  // A folder with a file inside it: the file is passed once, with its folder.
  Select({data_ / "docs", data_ / "docs" / "a.txt"});
  // The spy is made before the trigger, so a finished signal sent during the trigger is not
  // missed.
  QSignalSpy finished(window_->Deleter(), &FileDeleter::finished);
  window_->Action("actDeleteNoRecycle")->trigger();
  ASSERT_TRUE(finished.wait(10000));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].paths, QStringList{QString::fromStdString((data_ / "docs").string())});
  // 30000 is the two files of docs, 10000 + 20000; a.txt is not counted twice, although it was
  // selected as well.
  EXPECT_EQ(asked[0].total_size, 30000u);
  EXPECT_FALSE(fs::exists(data_ / "docs"));
  EXPECT_TRUE(fs::exists(data_ / "big.bin"));
  // The root goes from 330000 to 300000, so only big.bin is left.
  ASSERT_TRUE(RootSizeBecomes(300000u));
  EXPECT_TRUE(At(data_ / "docs").data(FolderTreeItemModel::kDeletedRole).toBool());
  EXPECT_TRUE(At(data_ / "docs" / "a.txt").data(FolderTreeItemModel::kDeletedRole).toBool());
}

TEST_F(ScannedFolderTest, ADoubleClickOpensAFileUnlessTheTweakIsOff) {
  QByteArrayList opened;
  // The opener is replaced, so a double-click records the path instead of launching a program;
  // returning true reports success.
  window_->Launcher()->SetOpener([&](const QByteArray& path) {
    opened.append(path);
    return true;
  });
  FolderTreeView* tree = window_->TreeView();
  // A single click first, then the double-click on the same centre point, as a user's clicks would
  // land.
  const auto double_click = [&](const QModelIndex& index) {
    tree->scrollTo(index);
    const QPoint at = tree->visualRect(index).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
  };
  double_click(At(data_ / "big.bin"));
  EXPECT_EQ(opened, QByteArrayList{QByteArray::fromStdString((data_ / "big.bin").string())});
  // A folder expands or collapses; it is not opened.
  double_click(At(data_ / "docs"));
  // Still one entry: the double-click on docs opened nothing.
  EXPECT_EQ(opened.size(), 1);
  // The File View's rows open the same way.
  window_->findChild<QTabWidget*>("PageControl1")->setCurrentWidget(window_->FilePage());
  QTreeView* list = window_->FilePage()->View();
  // The File View fills its list later, so the test waits for rows before it clicks.
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount() > 0; }, 10000));
  // The check below expects the first row of the list to be big.bin.
  const QPoint first = list->visualRect(list->model()->index(0, 0)).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, first);
  ASSERT_EQ(opened.size(), 2);
  EXPECT_EQ(opened[1], QByteArray::fromStdString((data_ / "big.bin").string()));

  // With the tweak off nothing opens.
  WriteIni("[frmQuarvelMain]\nenabledoubleclickopen=0\n");
  // The tweak is written first; the old window is then destroyed and a new one opened, so the new
  // window starts with the written settings.
  window_.reset();
  window_ = Open();
  // The new window's launcher does not have the recording opener, so it is installed again.
  window_->Launcher()->SetOpener([&](const QByteArray& path) {
    opened.append(path);
    return true;
  });
  // The new window starts with an empty tree and must scan before big.bin can be found.
  ScanAndWait(*window_, data_.string());
  tree = window_->TreeView();
  double_click(At(data_ / "big.bin"));
  // Still two: the double-click on big.bin opened nothing this time.
  EXPECT_EQ(opened.size(), 2);
}

TEST_F(ScannedFolderTest, PathsAndTheVisibleTreeGoToTheClipboard) {
  Select({data_ / "big.bin", data_ / "docs"});
  window_->Action("actCopyPath")->trigger();
  // Tree order, each line ending in LF as text on this system does.
  EXPECT_EQ(QApplication::clipboard()->text(),
            QString::fromStdString((data_ / "big.bin").string() + "\n" + (data_ / "docs").string() +
                                   "\n"));
  // A single path is copied with no line end after it, unlike the two-line copy above.
  Select({data_ / "docs"});
  window_->Action("actCopyPath")->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromStdString((data_ / "docs").string()));

  // Expanding docs makes its two files visible, so the export of visible rows includes them.
  window_->TreeView()->expand(At(data_ / "docs"));
  window_->Action("actExportVisible")->trigger();
  const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 4);  // the folder, its two files, and the end after the last line end
  EXPECT_TRUE(lines[0].endsWith(QString::fromStdString("    " + (data_ / "docs").string())))
      << lines[0].toStdString();
  EXPECT_TRUE(lines[1].endsWith(QStringLiteral("      b.txt"))) << lines[1].toStdString();
  EXPECT_TRUE(lines[3].isEmpty());
}

TEST_F(ScannedFolderTest, TheExportsWriteTheSelectionOrTheWholeTreeThroughTheSaveDialog) {
  QStringList notices;
  // Stands in for message boxes: it records each text and answers Yes, and that answer also
  // confirms the overwrite asked about later.
  window_->SetMessageHandler(
      [&](const QString& text, QMessageBox::Icon, QMessageBox::StandardButtons) {
        notices << text;
        return int(QMessageBox::Yes);
      });
  const fs::path out = Dir() / "out";
  window_->SetSaveFileHandler([&](const QString&, const QString&) {
    return QString::fromStdString(out.string());  // no extension: ".csv" is added
  });
  Select({data_ / "docs"});
  window_->Action("actExport")->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.isEmpty(); }, 10000));
  EXPECT_EQ(notices.last(), QStringLiteral("Export complete."));
  // The whole CSV is read into one string, so the checks below can search it.
  std::ifstream csv(out.string() + ".csv");
  std::string text((std::istreambuf_iterator<char>(csv)), std::istreambuf_iterator<char>());
  // The selected folder and its two files, nothing else.
  EXPECT_NE(text.find((data_ / "docs").string() + "/\""), std::string::npos) << text;
  EXPECT_NE(text.find("a.txt\""), std::string::npos) << text;
  EXPECT_EQ(text.find("big.bin"), std::string::npos) << text;

  // An existing file is replaced only after the question; the file types go to their own file.
  notices.clear();
  window_->Action("actExportFileTypes")->trigger();
  // Waits for two notices: the overwrite question, which the handler answers Yes, and then the
  // completion notice.
  ASSERT_TRUE(QTest::qWaitFor([&] { return notices.size() >= 2; }, 10000));
  EXPECT_EQ(notices[0], QStringLiteral("File exists - overwrite?"));
  EXPECT_EQ(notices[1], QStringLiteral("Export complete."));
}

TEST_F(ScannedFolderTest, TheContextMenuListsTheProgramEntriesFirst) {
  Select({data_ / "docs"});
  QStringList entries;
  // The hook records each entry's object name, or its text when it has none; separators are
  // skipped, so the order check counts entries only.
  window_->SetContextMenuHook([&](QMenu* menu) {
    for (QAction* action : menu->actions()) {
      if (!action->isSeparator())
        entries << (action->objectName().isEmpty() ? action->text() : action->objectName());
    }
  });
  // The treemap is switched on before the menu is built, since the expected list includes its zoom
  // entries.
  window_->Action("actShowTreemap")->setChecked(true);
  // Emitting the view's signal builds the menu as a right-click at (5, 5) would, without a real
  // mouse event.
  QMetaObject::invokeMethod(window_->TreeView(), "customContextMenuRequested",
                            Q_ARG(QPoint, QPoint(5, 5)));
  ASSERT_GE(entries.size(), 8);
  EXPECT_EQ(entries.mid(0, 8),
            (QStringList{"actExplorerHere", "actCommandPromptHere", "actCopyPath", "actExport",
                         "actExportVisible", "mnuQuarvelHere", "actZoom", "actUnzoom"}));
  // These entries only need to be somewhere in the menu; their positions are not checked.
  for (const char* name : {"actOpen", "actCut", "actCopy", "actDeleteRecycle", "actDeleteNoRecycle",
                           "actProperties"}) {
    EXPECT_TRUE(entries.contains(QString::fromLatin1(name))) << name;
  }
}

TEST_F(MainFileOpsTest, TheSourceListFollowsAMountAppearingAndGoing) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  const fs::path point = Dir() / "mnt";
  fs::create_directories(point);
  auto window = Open();
  // A mount's entry in the source list starts with its path in square brackets, and is matched as
  // a prefix.
  const QString entry = QStringLiteral("[%1]").arg(QString::fromStdString(point.string()));
  auto listed = [&] {
    for (int i = 0; i < window->SourceList()->count(); ++i) {
      if (window->SourceList()->itemText(i).startsWith(entry)) return true;
    }
    return false;
  };
  auto wait_for = [&](bool wanted) {
    // Polls up to 300 times at 50 ms, about 15 s in all, until the list reaches the wanted state.
    for (int i = 0; i < 300 && listed() != wanted; ++i) QTest::qWait(50);
    return listed() == wanted;
  };
  ASSERT_FALSE(listed());
  ASSERT_EQ(
      QProcess::execute(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=1m", "quarveltest",
                                                  QString::fromStdString(point.string())}),
      0);
  const bool appeared = wait_for(true);
  // The file system is unmounted right after the first wait, whatever that wait found, so the
  // second wait checks that the entry goes away.
  QProcess::execute(QStringLiteral("umount"), {QString::fromStdString(point.string())});
  EXPECT_TRUE(appeared);
  EXPECT_TRUE(wait_for(false));
}

TEST_F(MainFileOpsTest, ADroppedFileListIsScannedAndOtherDropsAreIgnored) {
  const fs::path data = Dir() / "data";
  fs::create_directories(data / "sub");
  std::ofstream(data / "sub" / "a.bin") << std::string(5000, 'a');
  // The list of data (sub/a.bin, 5000 bytes) is what the last drop scans.
  const std::string list = ExportFileList(data, "list.TSV");
  auto window = Open();

  // A folder and a file of another kind start nothing.
  Drop(*window, {QUrl::fromLocalFile(QString::fromStdString(data.string()))});
  Drop(*window, {QUrl::fromLocalFile(QString::fromStdString((data / "sub" / "a.bin").string()))});
  // A short wait lets any scan a drop might have started get under way before the check.
  QTest::qWait(50);
  EXPECT_FALSE(window->ScanInProgress());
  EXPECT_EQ(window->TreeModel()->rowCount(), 0);

  // The spy exists before the drop, so the scan's end cannot be missed.
  QSignalSpy finished(window.get(), &TfrmQuarvelMain::scanFinished);
  Drop(*window, {QUrl::fromLocalFile(QString::fromStdString(list))});
  ASSERT_TRUE(finished.wait(60000));
  // One root row, built from the scanned folder that the list describes.
  ASSERT_EQ(window->TreeModel()->rowCount(), 1);
  EXPECT_TRUE(window->TreeModel()
                  ->FindNodeByPath(QString::fromStdString((data / "sub").string()))
                  .isValid());
  // The file list's own entry is the selected source.
  EXPECT_EQ(window->SourceList()->currentData().toInt(), kSourceKindCsvFile);
}

}  // namespace
}  // namespace quarvel
