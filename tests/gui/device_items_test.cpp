// Items of a portable device in the window: the operations that hand items to the desktop by
// their paths are disabled while such items are selected, and every way of reaching them says
// why instead of acting on a path no program can open.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <optional>

#include "gui/fileops/desktop_launcher.h"
#include "gui/fileops/file_delete.h"
#include "gui/tree/folder_tree_item_model.h"
#include "gui/tree/folder_tree_view.h"
#include "main_window_fixture.h"
#include "support/fake_device_layer.h"

namespace quarvel {
namespace {

using testing::ScopedDeviceLayer;

const char* const kDisabledForDevices[] = {
    "actOpen", "actExplorerHere",  "actCommandPromptHere", "actCopy",
    "actCut",  "actDeleteRecycle", "actDeleteNoRecycle",   "actProperties"};

// A phone with notes.txt and DCIM/a.jpg on its internal storage, scanned by the window.
class DeviceItemsTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    installed_.emplace(
        testing::OnePhoneLayer(64000000000, 10000000000,
                               {{1, kPortableStorageRoot, "DCIM", true},
                                {2, kPortableStorageRoot, "notes.txt", false, 100, 1700000000},
                                {3, 1, "a.jpg", false, 3000, 1690000000}}));

    window_ = Open();
    window_->SetMessageHandler(
        [this](const QString& text, QMessageBox::Icon, QMessageBox::StandardButtons) {
          messages_ << text;
          return int(QMessageBox::Ok);
        });
    window_->Launcher()->SetOpener([this](const QByteArray& path) {
      opened_ << path;
      return true;
    });
    ScanAndWait(*window_, "Phone\\Internal storage");
    ASSERT_GT(window_->TreeModel()->rowCount(), 0) << window_->StatusText().toStdString();
  }

  void Select(const QString& path) {
    const QModelIndex index = window_->TreeModel()->FindNodeByPath(path);
    ASSERT_TRUE(index.isValid()) << path.toStdString();
    window_->TreeView()->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }

  std::optional<ScopedDeviceLayer> installed_;
  std::unique_ptr<TfrmQuarvelMain> window_;
  QStringList messages_;
  QByteArrayList opened_;
};

TEST_F(DeviceItemsTest, DesktopOperationsAreDisabledAndEveryWayToThemSaysWhy) {
  Select(QStringLiteral("Phone\\Internal storage\\notes.txt"));
  for (const char* name : kDisabledForDevices) {
    QAction* action = window_->Action(QString::fromLatin1(name));
    EXPECT_FALSE(action->isEnabled()) << name;
    EXPECT_TRUE(action->toolTip().contains(QStringLiteral("portable device"))) << name;
  }
  // The path as text is still of use.
  ASSERT_TRUE(window_->Action(QStringLiteral("actCopyPath"))->isEnabled());
  window_->Action(QStringLiteral("actCopyPath"))->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(),
            QStringLiteral("Phone\\Internal storage\\notes.txt"));

  // The keys of the disabled actions explain, one message each, and nothing is done.
  struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  const Key keys[] = {{Qt::Key_Return, Qt::NoModifier},   {Qt::Key_E, Qt::ControlModifier},
                      {Qt::Key_P, Qt::ControlModifier},   {Qt::Key_C, Qt::ControlModifier},
                      {Qt::Key_X, Qt::ControlModifier},   {Qt::Key_Delete, Qt::NoModifier},
                      {Qt::Key_Delete, Qt::ShiftModifier}};
  FolderTreeView* tree = window_->TreeView();
  tree->setFocus();
  for (const Key& k : keys) {
    SCOPED_TRACE(QKeySequence(k.key | k.modifiers).toString().toStdString());
    messages_.clear();
    QTest::keyClick(tree, k.key, k.modifiers);
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_[0].contains(QStringLiteral("portable device")));
  }
  EXPECT_TRUE(opened_.isEmpty());
  EXPECT_FALSE(window_->Deleter()->IsRunning());

  // The context menu shows them disabled, Open With too, with the reason as tooltip.
  QStringList disabled;
  window_->SetContextMenuHook([&](QMenu* menu) {
    EXPECT_TRUE(menu->toolTipsVisible());
    for (QAction* action : menu->actions()) {
      if (action->isSeparator() || action->isEnabled()) continue;
      disabled << (action->menu() ? action->menu()->objectName() : action->objectName());
    }
  });
  QMetaObject::invokeMethod(tree, "customContextMenuRequested", Q_ARG(QPoint, QPoint(5, 5)));
  for (const char* name : kDisabledForDevices) {
    EXPECT_TRUE(disabled.contains(QString::fromLatin1(name))) << name;
  }
  EXPECT_TRUE(disabled.contains(QStringLiteral("mnuOpenWith")));

  // Without a device item in the selection everything is back.
  tree->selectionModel()->clearSelection();
  for (const char* name : kDisabledForDevices) {
    QAction* action = window_->Action(QString::fromLatin1(name));
    EXPECT_TRUE(action->isEnabled()) << name;
    EXPECT_FALSE(action->toolTip().contains(QStringLiteral("portable device"))) << name;
  }
}

}  // namespace
}  // namespace quarvel
