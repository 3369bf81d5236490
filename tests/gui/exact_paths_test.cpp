// Every file operation of the window acts on exactly the item chosen, reached by its bytes: a
// name that is not UTF-8 sits beside a look-alike whose name differs only where the first
// holds that byte, and each operation is checked by inode.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <functional>

#include "core/platform/fs_names.h"
#include "gui/dialogs/properties_dialog.h"
#include "gui/fileops/delete_dialogs.h"
#include "gui/fileops/desktop_launcher.h"
#include "gui/fileops/file_clipboard.h"
#include "gui/fileops/file_delete.h"
#include "gui/system/qt_text.h"
#include "gui/tree/folder_tree_item_model.h"
#include "gui/tree/folder_tree_view.h"
#include "main_window_fixture.h"

namespace quarvel {
namespace {

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// data/ holds x\xff.bin (9,000 bytes) beside x\uFFFD.bin (20 bytes), and the folder d\xff/
// beside d\uFFFD/. The trash is the test's own.
class ExactPathsTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    saved_home_ = qgetenv("HOME");
    saved_data_home_ = qgetenv("XDG_DATA_HOME");
    saved_terminal_ = qgetenv("TERMINAL");
    fs::create_directories(Dir() / "home");
    qputenv("HOME", QByteArray::fromStdString(Dir() / "home"));
    qunsetenv("XDG_DATA_HOME");
    data_ = Dir() / "data";
    fs::create_directories(data_);
    std::ofstream(data_ + "/x\xff.bin") << std::string(9000, 'a');
    std::ofstream(data_ + "/x\xef\xbf\xbd.bin") << std::string(20, 'b');
    for (const char* folder : {"/d\xff", "/d\xef\xbf\xbd"}) {
      fs::create_directories(data_ + folder);
      std::ofstream(data_ + folder + "/inner") << "x";
    }
    window_ = Open();
    window_->SetMessageHandler([](const QString&, QMessageBox::Icon, QMessageBox::StandardButtons) {
      return QMessageBox::Yes;
    });
    window_->Deleter()->SetAskFunction([](QWidget*, const DeleteQuestion&) { return true; });
    window_->Launcher()->SetOpener([this](const QByteArray& path) {
      opened_.append(path);
      return true;
    });
    ScanAndWait(*window_, data_);
    // The tests change the environment (the terminal to start): the window's own jobs, which
    // start programs and so read it, have ended first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->Session().Jobs() == 0; }, 30000));
  }
  void TearDown() override {
    window_.reset();
    qputenv("HOME", saved_home_);
    qputenv("XDG_DATA_HOME", saved_data_home_);
    qputenv("TERMINAL", saved_terminal_);
  }

  void Select(const std::string& path) {
    const QModelIndex index =
        window_->TreeModel()->FindNodeByPath(ToQString(FileNameToUtf16(path)));
    ASSERT_TRUE(index.isValid()) << path;
    QItemSelectionModel* selection = window_->TreeView()->selectionModel();
    selection->clearSelection();
    selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }

  std::string data_;
  std::unique_ptr<TfrmQuarvelMain> window_;
  QByteArrayList opened_;
  QByteArray saved_home_, saved_data_home_, saved_terminal_;
};

TEST_F(ExactPathsTest, EveryOperationActsOnTheChosenItem) {
  const std::string chosen_file = data_ + "/x\xff.bin";
  const std::string look_alike_file = data_ + "/x\xef\xbf\xbd.bin";
  const std::string chosen_folder = data_ + "/d\xff";
  const std::string look_alike_folder = data_ + "/d\xef\xbf\xbd";
  const std::string trash_files = (Dir() / "home/.local/share/Trash/files").string();
  const std::string terminal_out = (Dir() / "terminal-pwd").string();
  {
    const std::string stub = (Dir() / "terminal-stub").string();
    std::ofstream(stub) << "#!/bin/sh\npwd > '" << terminal_out << "'\n";
    fs::permissions(stub, fs::perms::owner_all);
    qputenv("TERMINAL", QByteArray::fromStdString(stub));
  }
  auto clipboard_path = [] {
    const FileMimePayload payload = ReadFileMimeData(*QApplication::clipboard()->mimeData());
    return payload.uri_list_paths.value(0).toStdString();
  };
  // The copied text as a shell reads it when it is pasted.
  auto pasted_path = [] {
    QProcess bash;
    bash.start(
        QStringLiteral("bash"),
        {QStringLiteral("-c"), QStringLiteral("printf %s ") + QApplication::clipboard()->text()});
    bash.waitForFinished(10000);
    return bash.readAllStandardOutput().toStdString();
  };
  struct Case {
    const char* action;
    bool folder;  // the chosen item is the folder, else the file
    // What the operation reached: the path it acted on (read after it ran), or an inode.
    std::function<std::string()> reached_path;
    bool removes;  // the item leaves its place
  };
  const Case cases[] = {
      {"actCopy", false, clipboard_path, false},
      {"actCut", true, clipboard_path, false},
      {"actCopyPath", false, pasted_path, false},
      {"actCopyPath", true, pasted_path, false},
      {"actOpen", false, [&] { return opened_.value(0).toStdString(); }, false},
      {"actExplorerHere", true, [&] { return opened_.value(0).toStdString(); }, false},
      {"actCommandPromptHere", true,
       [&] {
         for (int i = 0; i < 200 && !fs::exists(terminal_out); ++i) QTest::qWait(20);
         std::string pwd = ReadText(terminal_out);
         if (!pwd.empty()) pwd.pop_back();
         return pwd;
       },
       false},
      {"actDeleteRecycle", false, [&] { return trash_files + "/x\xff.bin"; }, true},
      {"actDeleteRecycle", true, [&] { return trash_files + "/d\xff"; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + (c.folder ? " on the folder" : " on the file"));
    const std::string& chosen = c.folder ? chosen_folder : chosen_file;
    const std::string& look_alike = c.folder ? look_alike_folder : look_alike_file;
    const ino_t chosen_inode = InodeOf(chosen);
    const ino_t look_alike_inode = InodeOf(look_alike);
    ASSERT_NE(chosen_inode, 0u);
    opened_.clear();
    Select(chosen);
    QSignalSpy finished(window_->Deleter(), &FileDeleter::finished);
    window_->Action(c.action)->trigger();
    if (c.removes) {
      ASSERT_TRUE(finished.wait(10000));
    }
    EXPECT_EQ(InodeOf(c.reached_path()), chosen_inode);
    EXPECT_EQ(InodeOf(look_alike), look_alike_inode);
    EXPECT_EQ(InodeOf(chosen) == 0, c.removes);
  }
}

// Properties reads the chosen item; a permanent delete removes it and leaves the look-alike.
TEST_F(ExactPathsTest, PropertiesAndPermanentDeleteReachTheChosenFile) {
  const std::string chosen = data_ + "/x\xff.bin";
  const std::string look_alike = data_ + "/x\xef\xbf\xbd.bin";
  const ino_t chosen_inode = InodeOf(chosen);
  const ino_t look_alike_inode = InodeOf(look_alike);
  Select(chosen);
  QString inode;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<TfrmProperties*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    QLabel* const label = dialog->ValueLabel(QStringLiteral("Inode"));
    if (label != nullptr) inode = label->text();
    dialog->reject();
  });
  window_->Action("actProperties")->trigger();
  EXPECT_EQ(inode.toULongLong(), chosen_inode);

  QSignalSpy finished(window_->Deleter(), &FileDeleter::finished);
  window_->Action("actDeleteNoRecycle")->trigger();
  ASSERT_TRUE(finished.wait(10000));
  EXPECT_EQ(InodeOf(chosen), 0u);
  EXPECT_EQ(InodeOf(look_alike), look_alike_inode);
  // The tree marks the removed item itself, not its look-alike. The mark waits for the jobs
  // that still read the records after the scan (the statistics, the treemap's layout).
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return window_->TreeModel()
            ->FindNodeByPath(ToQString(FileNameToUtf16(chosen)))
            .data(FolderTreeItemModel::kDeletedRole)
            .toBool();
      },
      10000));
  EXPECT_FALSE(window_->TreeModel()
                   ->FindNodeByPath(ToQString(FileNameToUtf16(look_alike)))
                   .data(FolderTreeItemModel::kDeletedRole)
                   .toBool());
}

}  // namespace
}  // namespace quarvel
