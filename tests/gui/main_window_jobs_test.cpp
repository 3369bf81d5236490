// The window's background work end to end: finished workers do not pile up, jobs asked for
// against each other all run and see the records whole, and a window torn down or rescanned
// in the middle of things (a job running, the filter box holding the focus) goes without
// touching what it has already freed.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/model/ntfs_files.h"
#include "core/views/folder_tree_model.h"
#include "gui/search/file_search_page.h"
#include "gui/search/filter_history_edit.h"
#include "gui/system/qt_text.h"
#include "gui/tree/folder_tree_item_model.h"
#include "gui/tree/folder_tree_view.h"
#include "gui/treemap/treemap_view.h"
#include "gui/types/file_types_view.h"
#include "gui/window/main_window.h"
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

std::vector<std::string> SortedLines(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Holds the first job of the window that starts after Arm at its beginning, on its worker,
// until Open (or ten seconds, so that a failing test cannot hang).
class JobGate {
 public:
  void Arm() {
    std::lock_guard lock(mutex_);
    armed_ = true;
    held_ = open_ = false;
  }
  void Hook() {
    std::unique_lock lock(mutex_);
    if (!armed_) return;
    armed_ = false;
    held_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return open_; });
  }
  bool Held() {
    std::lock_guard lock(mutex_);
    return held_;
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool armed_ = false;
  bool held_ = false;
  bool open_ = false;
};

void ApplyFilter(TfrmQuarvelMain& window, const QString& include) {
  if (!window.Action("actFilterScanResults")->isChecked()) {
    window.Action("actFilterScanResults")->trigger();
  }
  window.findChild<FilterHistoryEdit*>("edFilterInclude")->SetText(include);
  window.Action("actApplyFilter")->trigger();
}

// Each kind of job of the window, started on a scanned window.
struct JobKind {
  const char* name;
  void (*start)(TfrmQuarvelMain& window);
};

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
    EXPECT_TRUE(QTest::qWaitFor([&] { return TypeRows(*window) > 1; }, 10000));
    EXPECT_TRUE(window->Action("actShowTreemap")->isChecked());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->Session().RecordsBusy(); }, 10000));
    return window;
  }

  static int TypeRows(const TfrmQuarvelMain& window) {
    return window.TypesView()->model()->rowCount();
  }

  // A scanned tree large enough that walking it takes a while: 40 folders of 25 files.
  std::unique_ptr<TfrmQuarvelMain> OpenScannedWide() {
    for (int d = 0; d < 40; ++d) {
      const fs::path folder = Dir() / "data" / ("dir" + std::to_string(d));
      fs::create_directories(folder);
      for (int f = 0; f < 25; ++f) {
        std::ofstream(folder / ("f" + std::to_string(f) + ".dat")) << std::string(100 + f, 'x');
      }
    }
    return OpenScanned();
  }

  // Answers the save dialogs with `path` and every message with its first button, keeping
  // the texts.
  void Answer(TfrmQuarvelMain& window, const fs::path& path) {
    window.SetSaveFileHandler(
        [path](const QString&, const QString&) { return QString::fromStdString(path.string()); });
    window.SetMessageHandler(
        [this](const QString& text, QMessageBox::Icon, QMessageBox::StandardButtons) {
          messages_ << text;
          return static_cast<int>(QMessageBox::Ok);
        });
    window.SetWorkerHookForTesting([this] { gate_.Hook(); });
  }

  bool WaitForMessage(const QString& text) {
    return QTest::qWaitFor([&] { return messages_.contains(text); }, 20000);
  }

  static uint64_t RootSize(TfrmQuarvelMain& window) {
    FolderTreeItemModel* model = window.TreeModel();
    if (model->rowCount() == 0) return 0;
    return model->NodeData(model->index(0, 0))->Record->SubFoldersTotSize();
  }

  // A window afresh (the last one saved its filter and its page) on the small folder, its
  // dialogs answered.
  std::unique_ptr<TfrmQuarvelMain> OpenAfresh() {
    fs::remove_all(Dir() / "data");
    fs::remove(ini_path_);
    auto window = OpenScanned();
    Answer(*window, Dir() / "export.csv");
    return window;
  }

  // Starts a job of `kind` and holds it at its start on its worker.
  void HoldJob(TfrmQuarvelMain& window, const JobKind& kind) {
    gate_.Arm();
    kind.start(window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate_.Held(); }, 10000));
  }

  QStringList messages_;
  JobGate gate_;
};

const JobKind kJobKinds[] = {
    {"file types",
     [](TfrmQuarvelMain& w) {
       w.Action("actShowFileTypes")->trigger();
       w.Action("actShowFileTypes")->trigger();
     }},
    {"export", [](TfrmQuarvelMain& w) { w.Action("actExport")->trigger(); }},
    // Keeps every file: the rescan that follows it scans with the same filter.
    {"filter", [](TfrmQuarvelMain& w) { ApplyFilter(w, "*"); }},
    {"file list load",
     [](TfrmQuarvelMain& w) {
       w.findChild<QTabWidget*>("PageControl1")->setCurrentWidget(w.FilePage());
     }},
    {"treemap drawing", [](TfrmQuarvelMain& w) { w.Action("actShowTreemapFilenames")->trigger(); }},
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
  // The last sweep, and the jobs a finished scan starts (its history entry), end.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->Session().Jobs() == 0; }, 10000))
      << window->Session().Jobs() << " jobs";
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

TEST_F(WindowJobsTest, ExportingTheTreeWhileTheViewExpandsSortsAndZoomsWritesItWhole) {
  auto window = OpenScannedWide();
  const fs::path first = Dir() / "first.csv";
  const fs::path again = Dir() / "again.csv";
  Answer(*window, first);
  gate_.Arm();
  window->Action("actExport")->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return gate_.Held(); }, 10000));
  // The worker starts walking; meanwhile the view builds every node, sorts by name and zooms
  // into a folder, all of which grow and reorder the view's own tree.
  gate_.Open();
  window->TreeView()->expandAll();
  window->TreeModel()->sort(kColFolder, Qt::AscendingOrder);
  const QModelIndex folder = window->TreeModel()->index(0, 0, window->TreeModel()->index(0, 0));
  window->TreeView()->setCurrentIndex(folder);
  window->Treemap()->Zoom();
  ASSERT_TRUE(WaitForMessage(Tr("导出完成.")));
  // The same rows as an export of the settled tree, in the order asked for.
  messages_.clear();
  window->TreeView()->clearSelection();
  Answer(*window, again);
  window->Action("actExport")->trigger();
  ASSERT_TRUE(WaitForMessage(Tr("导出完成.")));
  const std::vector<std::string> rows = SortedLines(first);
  EXPECT_EQ(rows.size(), 1u + 1 + 2 + 2 + 40 * 26) << "header, root, docs, files, folders";
  EXPECT_EQ(rows, SortedLines(again));
}

TEST_F(WindowJobsTest, AFilterAskedForWhileTheStatisticsAndTheFileListLoadIsApplied) {
  auto window = OpenScanned();
  Answer(*window, Dir() / "unused.csv");
  gate_.Arm();
  window->Action("actShowFileTypes")->trigger();
  window->Action("actShowFileTypes")->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return gate_.Held(); }, 10000));
  window->findChild<QTabWidget*>("PageControl1")->setCurrentWidget(window->FilePage());
  ApplyFilter(*window, "*.txt");
  gate_.Open();
  // The filter waited for the statistics and the load instead of being dropped; the
  // statistics that follow it count the one file left.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return TypeRows(*window) == 1 && !window->Session().RecordsBusy(); }, 10000));
  EXPECT_EQ(RootSize(*window), 10000u);
}

TEST_F(WindowJobsTest, TheStatisticsAskedForDuringAFilterCountWhatItLeaves) {
  auto window = OpenScanned();
  Answer(*window, Dir() / "unused.csv");
  gate_.Arm();
  ApplyFilter(*window, "*.jpg");
  ASSERT_TRUE(QTest::qWaitFor([&] { return gate_.Held(); }, 10000));
  // F8 twice while the filter writes the records: the sweep waits for it instead of reading
  // the records it changes.
  window->Action("actShowFileTypes")->trigger();
  window->Action("actShowFileTypes")->trigger();
  gate_.Open();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return TypeRows(*window) == 1 && !window->Session().RecordsBusy(); }, 10000));
  EXPECT_EQ(RootSize(*window), 5000u);
}

TEST_F(WindowJobsTest, RemovalsDuringAFilterOrAnExportAreTakenOutWhenItIsDone) {
  struct Case {
    const char* during;
    void (*start)(TfrmQuarvelMain& window);
  };
  const Case cases[] = {
      {"filter", [](TfrmQuarvelMain& w) { ApplyFilter(w, "*"); }},
      {"export", [](TfrmQuarvelMain& w) { w.Action("actExport")->trigger(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.during);
    fs::remove_all(Dir() / "data");
    fs::remove(ini_path_);
    auto window = OpenScanned();
    Answer(*window, Dir() / "export.csv");
    const uint64_t before = RootSize(*window);
    QSignalSpy refreshed(window.get(), &TfrmQuarvelMain::resultsRefreshed);
    gate_.Arm();
    c.start(*window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate_.Held(); }, 10000));
    fs::remove(Dir() / "data" / "big.bin");
    QTest::qWait(300);  // the removal is reported while the job holds the records
    gate_.Open();
    ASSERT_TRUE(refreshed.wait(10000)) << "the removal never reached the views";
    EXPECT_EQ(RootSize(*window), before - 300000);
  }
}

TEST_F(WindowJobsTest, ClosingTheWindowDuringEveryKindOfJobStopsItAndFreesItsThread) {
  for (const JobKind& kind : kJobKinds) {
    SCOPED_TRACE(kind.name);
    auto window = OpenAfresh();
    QTest::qWait(200);
    const long idle_threads = test::ThreadCount();
    HoldJob(*window, kind);
    // The job's worker is held: the window waits for it while it goes, so the gate opens
    // from elsewhere.
    std::thread opener([this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      gate_.Open();
    });
    window->close();
    window.reset();
    opener.join();
    QApplication::processEvents();
    EXPECT_LE(test::ThreadCount(), idle_threads);
  }
}

TEST_F(WindowJobsTest, ARescanDuringEveryKindOfJobWaitsForItAndShowsTheNewResult) {
  for (const JobKind& kind : kJobKinds) {
    SCOPED_TRACE(kind.name);
    auto window = OpenAfresh();
    HoldJob(*window, kind);
    std::ofstream(Dir() / "data" / "new.png") << std::string(7000, 'p');
    QSignalSpy finished(window.get(), &TfrmQuarvelMain::scanFinished);
    window->ScanPath(QString::fromStdString((Dir() / "data").string()));
    gate_.Open();
    ASSERT_TRUE(finished.wait(20000));
    // The new scan's statistics count the new file's type; nothing of the old job is left.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return TypeRows(*window) == 4 && !window->Session().RecordsBusy(); }, 10000));
    EXPECT_EQ(RootSize(*window), 10000u + 300000 + 5000 + 7000);
  }
}

}  // namespace
}  // namespace quarvel
