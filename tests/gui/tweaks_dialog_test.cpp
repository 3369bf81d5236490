/*
 * Drives the tweaks dialog, TfrmTweaks, against a per-process INI file in the temporary folder,
 * and tests LoadTweakSettings on its own. A dialog is built from a SettingsFile and a
 * TweakSettings. It shows those values in its controls and returns edited ones through Values().
 * OK becomes usable after any user edit and writes the keys in a fixed order; Cancel leaves both
 * the settings and the disk untouched.
 */
#include "gui/dialogs/tweaks_dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quarvel {
namespace {

namespace fs = std::filesystem;

class TweaksDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent runs from sharing a file. Removing it first means each test
    // starts with no file, which the "nothing was written" checks rely on.
    path_ = fs::temp_directory_path() / ("quarvel-tweaks-" + std::to_string(::getpid()) + ".ini");
    fs::remove(path_);
  }
  void TearDown() override { fs::remove(path_); }

  // Returns the whole file as one string so the order of the written keys can be checked by
  // position.
  std::string FileText() const {
    std::ifstream in(path_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path path_;
};

// Changes are tracked per edit, not by comparing values. Two clicks that restore the box still
// enable OK and set changeflag(), while Values() stays equal to the defaults.
TEST_F(TweaksDialogTest, OkIsEnabledOnlyAfterAChangeEvenWhenChangedBack) {
  SettingsFile ini(path_.string());
  TfrmTweaks dialog(ini, TweakSettings{});
  EXPECT_FALSE(dialog.btnOK->isEnabled());
  // Enter on the default button does not bypass the disabled OK.
  dialog.accept();
  // Calling accept() while OK is disabled leaves the result unaccepted, and nothing reaches the
  // disk.
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(fs::exists(path_));

  QTest::mouseClick(dialog.cbGradientEnabled, Qt::LeftButton);
  QTest::mouseClick(dialog.cbGradientEnabled, Qt::LeftButton);
  EXPECT_TRUE(dialog.btnOK->isEnabled());
  EXPECT_TRUE(dialog.changeflag());
  EXPECT_EQ(dialog.Values(), TweakSettings{});

  // A fresh dialog, so the spin box is the only thing changed; that edit alone must enable OK.
  TfrmTweaks spin_only(ini, TweakSettings{});
  spin_only.edDecimalPlaces->setValue(3);
  EXPECT_TRUE(spin_only.btnOK->isEnabled());
}

TEST_F(TweaksDialogTest, ControlsShowTheCurrentValuesAndTheSpinStaysInRange) {
  TweakSettings current;
  current.enable_drag_drop = false;
  current.use_classic_theme = true;
  current.tree_horizontal_lines = 5;  // any number above 0 means lines
  current.tree_decimals = 3;
  current.cross_file_systems = true;
  SettingsFile ini(path_.string());
  TfrmTweaks dialog(ini, current);
  EXPECT_FALSE(dialog.cbEnableDragDrop->isChecked());
  EXPECT_TRUE(dialog.cbQuarvelClassicTheme->isChecked());
  EXPECT_TRUE(dialog.cbShowHorizontalLines->isChecked());
  EXPECT_FALSE(dialog.cbAltRowColors->isChecked());
  EXPECT_TRUE(dialog.cbCrossFileSystems->isChecked());
  EXPECT_EQ(dialog.edDecimalPlaces->value(), 3);
  dialog.edDecimalPlaces->setValue(9);
  // 9 lies outside the spin box's range and is clamped to 4, its maximum.
  EXPECT_EQ(dialog.edDecimalPlaces->value(), 4);
  // The grid switches come back as 0 or 1.
  EXPECT_EQ(dialog.Values().tree_horizontal_lines, 1);
  // Every checkbox, spin box, button and label needs an accessible name; the object name in the
  // message identifies the widget that lacks one.
  for (QWidget* w : dialog.findChildren<QWidget*>()) {
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QSpinBox*>(w) ||
        qobject_cast<QPushButton*>(w) || qobject_cast<QLabel*>(w)) {
      EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
    }
  }
}

TEST_F(TweaksDialogTest, OkWritesTheKeysInOrderAndSavesCancelWritesNothing) {
  {
    // The Cancel run is scoped so its dialog and SettingsFile are gone before the OK run opens the
    // same path.
    SettingsFile ini(path_.string());
    TfrmTweaks dialog(ini, TweakSettings{});
    QTest::mouseClick(dialog.cbMonitorFileSystemForchanges, Qt::LeftButton);
    QTest::mouseClick(dialog.cbAltRowColors, Qt::LeftButton);
    QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(ini.HasKey(kMainSection, "MonitorFileSystemForChanges"));
    EXPECT_FALSE(fs::exists(path_));
  }
  SettingsFile ini(path_.string());
  TfrmTweaks dialog(ini, TweakSettings{});
  QTest::mouseClick(dialog.cbMonitorFileSystemForchanges, Qt::LeftButton);
  QTest::mouseClick(dialog.cbAltRowColors, Qt::LeftButton);
  QTest::mouseClick(dialog.cbCrossFileSystems, Qt::LeftButton);
  dialog.edDecimalPlaces->setValue(0);
  dialog.edHistoryScans->setValue(3);
  dialog.edHistorySize->setValue(50);
  QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);

  const std::string text = FileText();
  const char* expected[] = {
      "enabledragdrop = 1",      "enabledoubleclickopen = 1",  "MonitorFileSystemForChanges = 0",
      "ShowMaxModifiedDate = 1", "UseQuarvelClassicTheme = 0", "showhorizontallines = 0",
      "altrowcolors = 1",        "gradientenabled = 1",        "decimalplaces = 0",
      "CrossFileSystems = 1",    "HistoryScansPerSource = 3",  "HistorySizeLimitMB = 50",
  };
  // last is one past the start of the previous match, so each key must start after the previous
  // one. For a first match at 0, 0 + 1 > 0 passes and last becomes 1.
  size_t last = 0;
  for (const char* line : expected) {
    const size_t at = text.find(line);
    ASSERT_NE(at, std::string::npos) << line << "\n" << text;
    EXPECT_GT(at + 1, last) << line << " out of order\n" << text;
    last = at + 1;
  }

  // What was written reads back as the dialog's values.
  SettingsFile reread(path_.string());
  reread.Load();
  // Loading the written file must reproduce Values() exactly, so the written and read key names
  // and formats agree.
  EXPECT_EQ(LoadTweakSettings(reread), dialog.Values());
}

// Each case stores one raw string and checks only the field it maps to. For switches, "2" reads as
// false and "x" as true. decimalplaces 7 becomes 1, and showhorizontallines 3 stays 3 at load. A
// scan count of 0 is kept but -1 becomes 10, and a size limit of 0 or one too large becomes 1024.
TEST(TweakSettingsTest, StoredValuesAreNormalisedWhenRead) {
  struct Case {
    const char* key;
    const char* stored;
    bool (*check)(const TweakSettings&);
  } cases[] = {
      {"enabledragdrop", "2", [](const TweakSettings& t) { return !t.enable_drag_drop; }},
      {"gradientenabled", "0", [](const TweakSettings& t) { return !t.gradient_enabled; }},
      {"decimalplaces", "7", [](const TweakSettings& t) { return t.tree_decimals == 1; }},
      {"MonitorFileSystemForChanges", "x",
       [](const TweakSettings& t) { return t.monitor_file_system; }},
      {"showhorizontallines", "3",
       [](const TweakSettings& t) { return t.tree_horizontal_lines == 3; }},
      {"CrossFileSystems", "1", [](const TweakSettings& t) { return t.cross_file_systems; }},
      {"HistoryScansPerSource", "0",
       [](const TweakSettings& t) { return t.history_scans_per_source == 0; }},
      {"HistoryScansPerSource", "-1",
       [](const TweakSettings& t) { return t.history_scans_per_source == 10; }},
      {"HistorySizeLimitMB", "0",
       [](const TweakSettings& t) { return t.history_size_limit_mb == 1024; }},
      {"HistorySizeLimitMB", "99999999999",
       [](const TweakSettings& t) { return t.history_size_limit_mb == 1024; }},
  };
  for (const Case& c : cases) {
    // A fresh SettingsFile for each case, never loaded, so no earlier case's key carries into the
    // next.
    SettingsFile ini("/nonexistent/quarvel.ini");
    ini.WriteString(kMainSection, c.key, c.stored);
    EXPECT_TRUE(c.check(LoadTweakSettings(ini))) << c.key << "=" << c.stored;
  }
}

}  // namespace
}  // namespace quarvel
