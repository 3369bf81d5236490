// A windowed start that is asked to run with administrator rights: it relaunches through
// pkexec (a stand-in script here) before it shows itself, never from an elevated instance,
// and a refused password leaves the ordinary window running with a message.
#include <gtest/gtest.h>

#include <QAction>
#include <QSignalSpy>
#include <QTest>
#include <cstdlib>
#include <fstream>

#include "core/app/elevation.h"
#include "gui/system/qt_text.h"
#include "main_window_fixture.h"

namespace quarvel {
namespace {

class MainElevationTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    calls_ = Dir() / "pkexec-calls";
    setenv("QUARVEL_PKEXEC", (Dir() / "pkexec").c_str(), 1);
  }
  void TearDown() override { unsetenv("QUARVEL_PKEXEC"); }

  // The stand-in writes its arguments, one a line, and ends with exit_code.
  void StandInExits(int exit_code) {
    const fs::path script = Dir() / "pkexec";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << calls_.string()
                          << "'\nexit " << exit_code << "\n";
    fs::permissions(script, fs::perms::owner_all);
  }

  std::string Calls() const {
    std::ifstream in(calls_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path calls_;
};

TEST_F(MainElevationTest, WindowedStartRelaunchesOnlyWhenAskedAndNotElevated) {
  struct Case {
    const char* name;
    bool elevate_at_start;
    bool elevated;
    bool relaunches;
  };
  const Case cases[] = {
      {"asked, without rights", true, false, true},
      // The instance the relaunch started: it must not ask again.
      {"asked, already elevated", true, true, false},
      {"not asked", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(calls_);
    StandInExits(0);
    start_.elevate_at_start = c.elevate_at_start;
    start_.elevated = c.elevated;
    TfrmQuarvelMain window(start_);
    QSignalSpy handed_over(&window, &TfrmQuarvelMain::handedOverToElevated);
    window.OpenWindow();
    if (c.relaunches) {
      ASSERT_TRUE(handed_over.wait(10000));
      EXPECT_EQ(handed_over.at(0).at(0).toInt(), 0);
      EXPECT_FALSE(window.isVisible());
      // The elevated instance carries the mark that keeps it from relaunching again.
      EXPECT_NE(Calls().find("/runningas=1\n"), std::string::npos) << Calls();
    } else {
      EXPECT_TRUE(window.isVisible());
      QTest::qWait(200);
      EXPECT_EQ(Calls(), "");
      EXPECT_EQ(handed_over.count(), 0);
    }
  }
}

TEST_F(MainElevationTest, RefusedPasswordLeavesTheWindowRunningAndSaysSo) {
  for (int refusal : {126, 127}) {
    SCOPED_TRACE(refusal);
    StandInExits(refusal);
    start_.elevate_at_start = true;
    TfrmQuarvelMain window(start_);
    QStringList messages;
    window.SetMessageHandler(
        [&](const QString& text, QMessageBox::Icon, QMessageBox::StandardButtons) {
          messages << text;
          return static_cast<int>(QMessageBox::Ok);
        });
    QSignalSpy handed_over(&window, &TfrmQuarvelMain::handedOverToElevated);
    window.OpenWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 10000));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(handed_over.count(), 0);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(Tr(RelaunchFailureMessage(refusal))))
        << qPrintable(messages[0]);
    EXPECT_TRUE(messages[0].contains(Tr("Quarvel runs without administrator rights.")));
  }
}

TEST_F(MainElevationTest, AlwaysRunWithRightsIsOffUntilTurnedOn) {
  // Nothing stored: the window's option and the start both leave it off.
  WriteIni("[frmQuarvelMain]\n");
  {
    SettingsFile ini(ini_path_);
    ini.Load();
    EXPECT_FALSE(ElevateAtStartSetting(ini));
    TfrmQuarvelMain window(start_);
    EXPECT_FALSE(window.Action("actRunAsAdmin")->isChecked());
    window.Action("actRunAsAdmin")->setChecked(true);
    window.close();  // saves the option
  }
  SettingsFile ini(ini_path_);
  ini.Load();
  EXPECT_TRUE(ElevateAtStartSetting(ini));
}

}  // namespace
}  // namespace quarvel
