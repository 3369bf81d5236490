// The scan history through the window: finished scans are stored, the dialog lists them with
// their totals, opens one read-only, deletes one after a question and hands one to the
// comparison; a store that fails says so in the status line.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <functional>

#include "core/snapshot/scan_history.h"
#include "gui/dialogs/scan_history_dialog.h"
#include "gui/fileops/file_delete.h"
#include "gui/tree/folder_tree_item_model.h"
#include "gui/tree/folder_tree_view.h"
#include "main_window_fixture.h"

namespace quarvel {
namespace {

class ScanHistoryWindowTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // The history goes below a data folder of this test alone.
    saved_data_home_ = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString((Dir() / "data-home").string()));
    folder_ = Dir() / "scanned";
    fs::create_directories(folder_ / "sub");
    std::ofstream(folder_ / "a.txt") << std::string(1000, 'a');
    std::ofstream(folder_ / "sub" / "b.bin") << std::string(5000, 'b');
  }
  void TearDown() override { qputenv("XDG_DATA_HOME", saved_data_home_); }

  std::vector<ScanHistoryEntry> Stored() const {
    std::vector<ScanHistoryEntry> entries;
    std::string error;
    EXPECT_TRUE(ScanHistory(ScanHistory::DefaultFolder()).List(entries, error)) << error;
    return entries;
  }

  // Scans the folder and waits until its sources went to the history.
  static void ScanAndRecord(TfrmQuarvelMain& window, const std::string& target) {
    QSignalSpy recorded(&window, &TfrmQuarvelMain::historyRecorded);
    ScanAndWait(window, target);
    ASSERT_TRUE(recorded.count() > 0 || recorded.wait(20000)) << "nothing was recorded";
  }

  // Opens the history dialog from the menu and hands it to `use` once it listed the scans.
  static void WithDialog(TfrmQuarvelMain& window, std::function<void(TfrmScanHistory&)> use) {
    QTimer::singleShot(0, [use] {
      ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }));
      auto* dialog = qobject_cast<TfrmScanHistory*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      if (!QTest::qWaitFor([dialog] { return dialog->Listed(); }, 10000)) {
        dialog->reject();
        FAIL() << "the dialog listed nothing";
      }
      use(*dialog);
      if (dialog->isVisible()) dialog->reject();
    });
    window.Action(QStringLiteral("actScanHistory"))->trigger();
  }

  QByteArray saved_data_home_;
  fs::path folder_;
};

TEST_F(ScanHistoryWindowTest, TwoScansAreStoredAndOneOpensReadOnly) {
  auto window = Open();
  QStringList messages;
  CollectMessages(*window, messages);
  ScanAndRecord(*window, folder_.string());
  std::ofstream(folder_ / "c.txt") << std::string(4000, 'c');
  ScanAndRecord(*window, folder_.string());

  const std::vector<ScanHistoryEntry> stored = Stored();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].info.source, folder_.string());
  EXPECT_EQ(stored[0].info.size, 10000u);
  EXPECT_EQ(stored[0].info.files, 3u);
  EXPECT_EQ(stored[1].info.size, 6000u);
  EXPECT_EQ(stored[1].info.files, 2u);
  EXPECT_EQ(stored[1].info.folders, 1u);
  EXPECT_FALSE(stored[1].info.has_gaps);

  // The older scan, opened from the dialog.
  QSignalSpy finished(window.get(), &TfrmQuarvelMain::scanFinished);
  WithDialog(*window, [&](TfrmScanHistory& dialog) {
    EXPECT_EQ(dialog.lvScans->model()->rowCount(), 2);
    // A scan is loaded: it can be compared with a stored one.
    EXPECT_TRUE(dialog.btnCompare->isVisible());
    const QWidget* controls[] = {dialog.lvScans, dialog.lblSummary, dialog.btnOpen,
                                 dialog.btnDelete, dialog.btnClose};
    for (const QWidget* control : controls) {
      EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
    }
    dialog.SelectEntry(stored[1].id);
    dialog.btnOpen->click();
  });
  ASSERT_TRUE(finished.count() > 0 || finished.wait(20000));
  FolderTreeItemModel* model = window->TreeModel();
  ASSERT_EQ(model->rowCount(), 1);
  EXPECT_EQ(model->NodeData(model->index(0, 0))->Record->SubFoldersTotSize(), 6000u);
  EXPECT_FALSE(
      model->FindNodeByPath(QString::fromStdString((folder_ / "c.txt").string())).isValid());

  // Its items may not be changed: the actions say why, their keys too, and nothing is removed.
  const QModelIndex file =
      model->FindNodeByPath(QString::fromStdString((folder_ / "a.txt").string()));
  ASSERT_TRUE(file.isValid());
  window->TreeView()->selectionModel()->setCurrentIndex(
      file, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  const QString reason =
      QStringLiteral("This scan was loaded from the scan history; its files are not touched.");
  for (const char* name : {"actDeleteRecycle", "actDeleteNoRecycle", "actCut"}) {
    QAction* action = window->Action(QString::fromLatin1(name));
    EXPECT_FALSE(action->isEnabled()) << name;
    EXPECT_EQ(action->toolTip(), reason) << name;
  }
  for (const char* name : {"actCopyPath", "actExport", "actOpen"}) {
    EXPECT_TRUE(window->Action(QString::fromLatin1(name))->isEnabled()) << name;
  }
  window->TreeView()->setFocus();
  messages.clear();
  QTest::keyClick(window->TreeView(), Qt::Key_Delete);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages[0], reason);
  EXPECT_FALSE(window->Deleter()->IsRunning());
  EXPECT_TRUE(fs::exists(folder_ / "a.txt"));
  // A scan loaded from the history is not stored again.
  EXPECT_EQ(Stored().size(), 2u);

  // A new scan of the folder is an ordinary one again.
  ScanAndRecord(*window, folder_.string());
  const QModelIndex again =
      window->TreeModel()->FindNodeByPath(QString::fromStdString((folder_ / "a.txt").string()));
  window->TreeView()->selectionModel()->setCurrentIndex(
      again, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  EXPECT_TRUE(window->Action(QStringLiteral("actDeleteRecycle"))->isEnabled());
  EXPECT_EQ(Stored().size(), 3u);
}

TEST_F(ScanHistoryWindowTest, DialogDeletesAfterTheQuestionAndHandsAScanToTheComparison) {
  auto window = Open();
  ScanAndRecord(*window, folder_.string());
  ScanAndRecord(*window, folder_.string());
  const std::vector<ScanHistoryEntry> stored = Stored();
  ASSERT_EQ(stored.size(), 2u);

  QStringList questions;
  bool answer = false;
  window->SetMessageHandler(
      [&](const QString& text, QMessageBox::Icon, QMessageBox::StandardButtons) {
        questions << text;
        return int(answer ? QMessageBox::Yes : QMessageBox::No);
      });
  WithDialog(*window, [&](TfrmScanHistory& dialog) {
    dialog.SelectEntry(stored[1].id);
    dialog.btnDelete->click();  // answered No: nothing happens
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains(QString::fromStdString(folder_.string())));
    answer = true;
    QSignalSpy listed(&dialog, &TfrmScanHistory::listed);
    dialog.btnDelete->click();
    ASSERT_TRUE(listed.wait(10000));
    EXPECT_EQ(dialog.lvScans->model()->rowCount(), 1);
    ASSERT_EQ(dialog.Entries().size(), 1u);
    EXPECT_EQ(dialog.Entries()[0].id, stored[0].id);
  });
  EXPECT_EQ(Stored().size(), 1u);

  QString compared;
  window->SetHistoryCompareHandler([&](const QString& path) { compared = path; });
  WithDialog(*window, [&](TfrmScanHistory& dialog) {
    ASSERT_TRUE(dialog.btnCompare->isVisible());
    EXPECT_FALSE(dialog.btnCompare->accessibleName().isEmpty());
    dialog.btnCompare->click();
  });
  EXPECT_EQ(compared, QString::fromStdString(stored[0].snapshot_path));
}

TEST_F(ScanHistoryWindowTest, NothingIsStoredWhileTheCountIsZeroAndAFailureIsShown) {
  {
    WriteIni("[frmQuarvelMain]\nHistoryScansPerSource=0\n");
    auto window = Open();
    ScanAndWait(*window, folder_.string());
    QTest::qWait(200);
    EXPECT_TRUE(Stored().empty());
  }
  WriteIni("[frmQuarvelMain]\n");
  // A file where the history folder should be: the scan is fine, the store fails and says so.
  fs::create_directories(Dir() / "data-home" / "quarvel");
  std::ofstream(Dir() / "data-home" / "quarvel" / "history") << "in the way";
  auto window = Open();
  ScanAndRecord(*window, folder_.string());
  EXPECT_TRUE(
      window->StatusText().contains(QStringLiteral("could not be stored in the scan history")))
      << window->StatusText().toStdString();
  EXPECT_TRUE(
      window->findChild<QLabel*>(QStringLiteral("lblStatusIcon"))->isVisibleTo(window.get()));
}

}  // namespace
}  // namespace quarvel
