// The window's file operations end to end: drops, removals reported by the monitors, the
// selection the operations act on.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "gui/folder_tree_item_model.h"
#include "main_window_fixture.h"

namespace quarvel {
namespace {

class MainFileOpsTest : public MainWindowTest {
 protected:
  // Drops files on the window as a file manager would.
  static void Drop(TfrmQuarvelMain& window, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    const QPoint pos(window.width() / 2, window.height() / 2);
    QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QDropEvent drop(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
  }

  // A file list exported by a headless run of the program.
  std::string ExportFileList(const fs::path& folder, const std::string& name) {
    const fs::path out = Dir() / name;
    QProcess run;
    run.start(QStringLiteral(QUARVEL_BINARY_DIR "/quarvel"),
              {QString::fromStdString("--export=" + out.string()),
               QString::fromStdString(folder.string())});
    EXPECT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    return out.string();
  }
};

TEST_F(MainFileOpsTest, ADroppedFileListIsScannedAndOtherDropsAreIgnored) {
  const fs::path data = Dir() / "data";
  fs::create_directories(data / "sub");
  std::ofstream(data / "sub" / "a.bin") << std::string(5000, 'a');
  const std::string list = ExportFileList(data, "list.TSV");
  auto window = Open();

  // A folder and a file of another kind start nothing.
  Drop(*window, {QUrl::fromLocalFile(QString::fromStdString(data.string()))});
  Drop(*window, {QUrl::fromLocalFile(QString::fromStdString((data / "sub" / "a.bin").string()))});
  QTest::qWait(50);
  EXPECT_FALSE(window->ScanInProgress());
  EXPECT_EQ(window->TreeModel()->rowCount(), 0);

  QSignalSpy finished(window.get(), &TfrmQuarvelMain::scanFinished);
  Drop(*window, {QUrl::fromLocalFile(QString::fromStdString(list))});
  ASSERT_TRUE(finished.wait(60000));
  ASSERT_EQ(window->TreeModel()->rowCount(), 1);
  EXPECT_TRUE(window->TreeModel()
                  ->FindNodeByPath(QString::fromStdString((data / "sub").string()))
                  .isValid());
  // The file list's own entry is the selected source.
  EXPECT_EQ(window->SourceList()->currentData().toInt(), kSourceKindCsvFile);
}

}  // namespace
}  // namespace quarvel
