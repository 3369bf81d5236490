// The desktop integration follows its option on a worker, one update at a time: changed
// several times in a row it ends in the last state, and a failure is said once.
#include <gtest/gtest.h>

#include <QAction>
#include <QMessageBox>
#include <QSignalSpy>
#include <filesystem>
#include <fstream>

#include "core/app/shell_integration.h"
#include "main_window_fixture.h"

namespace quarvel {
namespace {

class MainIntegrationTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // Every file of the integration goes below folders of this test alone.
    for (const char* name : kVariables) saved_.emplace_back(qgetenv(name));
    SetPlace(Dir() / "data-home");
    fs::create_directories(Dir() / "system");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((Dir() / "config").string()));
    qputenv("XDG_DATA_DIRS", QByteArray::fromStdString((Dir() / "system").string()));
  }
  void TearDown() override {
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i].isNull()) {
        qunsetenv(kVariables[i]);
      } else {
        qputenv(kVariables[i], saved_[i]);
      }
    }
  }

  static void SetPlace(const fs::path& data_home) {
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data_home.string()));
  }
  static bool Installed() {
    return fs::exists(ShellIntegrationPaths(CurrentShellIntegrationPlace()).desktop_entry);
  }

  // Changes the option `times` times in a row, without the event loop turning in between,
  // and waits for the one update that follows the last change.
  static void Toggle(TfrmQuarvelMain& window, int times) {
    QSignalSpy updated(&window, &TfrmQuarvelMain::integrationUpdated);
    QAction* option = window.Action(QStringLiteral("actWindowsContextMenu"));
    for (int i = 0; i < times; ++i) option->trigger();
    ASSERT_TRUE(updated.wait(30000)) << "the integration was not updated";
    // Only the last state was reported, once.
    EXPECT_FALSE(updated.wait(300));
  }

  static constexpr const char* kVariables[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS"};
  std::vector<QByteArray> saved_;
};

TEST_F(MainIntegrationTest, TheLastChangeOfTheOptionCountsAndAFailureIsSaidOnce) {
  auto window = Open();
  QStringList messages;
  CollectMessages(*window, messages);
  QSignalSpy started(window.get(), &TfrmQuarvelMain::integrationUpdated);
  ASSERT_TRUE(started.count() > 0 || started.wait(30000)) << "no update at the start";
  QAction* option = window->Action(QStringLiteral("actWindowsContextMenu"));
  ASSERT_NE(option, nullptr);
  EXPECT_EQ(Installed(), option->isChecked());

  for (int times : {3, 1, 2}) {
    SCOPED_TRACE(times);
    Toggle(*window, times);
    EXPECT_EQ(Installed(), option->isChecked());
  }
  EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();

  // A data folder that cannot be made (below a file), with the option off so far: on, off,
  // on makes one run, and one failure.
  if (option->isChecked()) Toggle(*window, 1);
  std::ofstream(Dir() / "not-a-folder") << "x";
  SetPlace(Dir() / "not-a-folder" / "share");
  Toggle(*window, 3);
  EXPECT_TRUE(option->isChecked());
  EXPECT_EQ(messages.size(), 1) << messages.join(u'\n').toStdString();
}

}  // namespace
}  // namespace quarvel
