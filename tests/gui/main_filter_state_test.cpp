// A filtered result says so in the status bar and the window title, also once the filter
// panel is hidden, until a scan or an applied empty filter shows everything again.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "gui/search/filter_history_edit.h"
#include "gui/tree/folder_tree_item_model.h"
#include "main_window_fixture.h"

namespace quarvel {
namespace {

TEST_F(MainWindowTest, FilteredResultIsMarkedInStatusBarAndTitleUntilCleared) {
  const fs::path root = Dir() / "data";
  fs::create_directories(root);
  std::ofstream(root / "notes.txt") << "small";
  std::ofstream(root / "video.bin") << std::string(200000, 'v');
  auto window = Open();
  auto* state = window->findChild<QLabel*>("sbFilterState");
  ASSERT_NE(state, nullptr);
  auto filtered = [&] {
    return window->windowTitle().contains("Filtered") && state->isVisible() &&
           state->text().contains("*.txt");
  };
  auto unfiltered = [&] {
    return !window->windowTitle().contains("Filtered") && !state->isVisible();
  };
  // The Apply button is off while the filter is applied on a worker.
  auto* button = window->findChild<QPushButton*>("btnApply");
  auto apply = [&] {
    window->Action("actApplyFilter")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isEnabled(); }, 10000));
  };

  // Scanned again as F5 does (a scan through the command line restores the stored settings).
  auto rescan = [&] {
    QSignalSpy finished(window.get(), &TfrmQuarvelMain::scanFinished);
    window->actScanExecute(TfrmQuarvelMain::ScanTrigger::kRescan);
    ASSERT_TRUE(finished.wait(60000));
  };
  ScanAndWait(*window, root.string());
  EXPECT_TRUE(unfiltered());

  // A scan with the filter panel on and an include filter.
  window->Action("actFilterScanResults")->trigger();
  window->findChild<FilterHistoryEdit*>("edFilterInclude")->SetText("*.txt");
  rescan();
  EXPECT_TRUE(filtered()) << window->windowTitle().toStdString() << " / "
                          << state->text().toStdString() << " / " << state->isVisible();

  // The panel hidden: the records stay filtered, and the window still says so.
  window->Action("actFilterScanResults")->trigger();
  EXPECT_TRUE(filtered());
  // Applied with the panel hidden, every record shows again.
  apply();
  EXPECT_TRUE(unfiltered()) << window->windowTitle().toStdString();

  // Applied from the panel, then cleared and applied again.
  window->Action("actFilterScanResults")->trigger();
  apply();
  EXPECT_TRUE(filtered());
  window->findChild<FilterHistoryEdit*>("edFilterInclude")->SetText("  ");
  apply();
  EXPECT_TRUE(unfiltered());

  // A scan without the filter option ends the filtered state too.
  window->findChild<FilterHistoryEdit*>("edFilterInclude")->SetText("*.txt");
  apply();
  EXPECT_TRUE(filtered());
  window->Action("actFilterScanResults")->trigger();
  rescan();
  EXPECT_TRUE(unfiltered());
}

}  // namespace
}  // namespace quarvel
