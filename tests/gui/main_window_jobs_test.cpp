// The window's background work end to end: finished workers do not pile up, and a window
// torn down in the middle of things (a job running, the filter box holding the focus) goes
// without touching what it has already freed.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "gui/file_types_view.h"
#include "gui/filter_history_edit.h"
#include "gui/main_window.h"
#include "main_window_fixture.h"
#include "support/thread_count.h"

namespace quarvel {
namespace {

// The process's address space in KiB (VmSize): every thread not joined keeps its stack.
long AddressSpaceKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) return std::stol(line.substr(7));
  }
  return -1;
}

std::string ReadFile(const fs::path& path) {
  std::ostringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

class WindowJobsTest : public MainWindowTest {
 protected:
  // A window with a small folder scanned, its file types shown, its monitor started and its
  // first statistics job done.
  std::unique_ptr<TfrmQuarvelMain> OpenScanned() {
    const fs::path data = Dir() / "data";
    fs::create_directories(data / "docs");
    std::ofstream(data / "docs" / "a.txt") << std::string(10000, 'a');
    std::ofstream(data / "big.bin") << std::string(300000, 'c');
    std::ofstream(data / "c.jpg") << std::string(5000, 'j');
    auto window = Open();
    ScanAndWait(*window, data.string());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->ActiveMonitorCount() == 1; }, 10000));
    if (!window->Action("actShowFileTypes")->isChecked()) {
      window->Action("actShowFileTypes")->trigger();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return TypeRows(*window) == 3; }, 10000));
    return window;
  }

  static int TypeRows(const TfrmQuarvelMain& window) {
    return window.TypesView()->model()->rowCount();
  }
};

TEST_F(WindowJobsTest, TogglingTheFileTypesHundredTimesLeavesNoThreadBehind) {
  auto window = OpenScanned();
  QTest::qWait(200);  // the workers of the scan and the shell integration end
  const long idle_threads = test::ThreadCount();
  const long idle_kib = AddressSpaceKiB();
  QAction* f8 = window->Action("actShowFileTypes");
  for (int i = 0; i < 100; ++i) {
    f8->trigger();
    QApplication::processEvents();
  }
  ASSERT_TRUE(f8->isChecked());
  // Every other toggle shows the table and counts the extensions anew on a worker.
  EXPECT_TRUE(QTest::qWaitFor([&] { return test::ThreadCount() <= idle_threads; }, 10000))
      << test::ThreadCount() << " threads, " << idle_threads << " before";
  QTest::qWait(100);
  EXPECT_EQ(TypeRows(*window), 3);
  // A finished thread that nobody joins leaves the thread list but keeps its stack (8 MiB by
  // default) mapped: fifty of them would add 400 MiB. The margin covers the 64 MiB malloc
  // arenas a fresh process reserves for its first worker threads, and the sanitizers'
  // allocators, which map more as a fresh process warms up.
  EXPECT_LT(AddressSpaceKiB() - idle_kib, 200 * 1024)
      << "address space grew from " << idle_kib << " KiB to " << AddressSpaceKiB() << " KiB";
}

TEST_F(WindowJobsTest, ClosingTheWindowWhileAJobRunsWaitsForItAndDropsItsOutcome) {
  auto window = OpenScanned();
  QTest::qWait(200);
  const long idle_threads = test::ThreadCount();
  // Off and on again: the extensions are counted on a worker, whose outcome is still due.
  window->Action("actShowFileTypes")->trigger();
  window->Action("actShowFileTypes")->trigger();
  window->close();
  window.reset();
  QApplication::processEvents();
  EXPECT_LE(test::ThreadCount(), idle_threads);
}

TEST_F(WindowJobsTest, DestroyingAVisibleWindowWithTheFilterBoxFocusedWritesNothing) {
  WriteIni("[History]\nnumitemsFI=1\nsearchFI1=*.old\n");
  auto window = Open();
  window->Action("actFilterScanResults")->trigger();
  auto* include = window->findChild<FilterHistoryEdit*>("edFilterInclude");
  ASSERT_NE(include, nullptr);
  QApplication::setActiveWindow(window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  include->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return include->hasFocus(); }, 2000));
  // A text typed but not committed: leaving the box would put it into the history.
  include->SetText(QStringLiteral("*.tmp"));
  const std::string before = ReadFile(ini_path_);
  window.reset();
  QApplication::processEvents();
  // The window saves on close; one destroyed without closing leaves the file as it was.
  EXPECT_EQ(ReadFile(ini_path_), before);
}

}  // namespace
}  // namespace quarvel
