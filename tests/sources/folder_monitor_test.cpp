// Folder monitors against the real kernel: a temporary tree changed by other processes, once
// with inotify and once with fanotify (which needs CAP_SYS_ADMIN and a file system that
// hands out directory file handles).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "core/model/ntfs_files.h"
#include "core/sources/folder_monitor.h"
#include "support/ntfs_images.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::RunCommand;
using test::TempDir;

constexpr auto kDeadline = 5s;

void WriteFile(const std::string& path, const std::string& text = "x") {
  std::ofstream(path) << text;
}

// What the monitor's worker reported, for the test thread to wait on.
class Reports {
 public:
  void Attach(TFolderMon& monitor) {
    monitor.OnFolderChange = [this](TFolderMon&, const std::vector<TFolderItemInfo>& batch) {
      std::lock_guard lock(mutex_);
      items_.insert(items_.end(), batch.begin(), batch.end());
      changed_.notify_all();
    };
    monitor.OnWatchLimit = [this](TFolderMon&, size_t watched, size_t wanted) {
      std::lock_guard lock(mutex_);
      limits_.emplace_back(watched, wanted);
    };
  }
  // Waits until item has been reported; false after the deadline.
  bool WaitFor(const TFolderItemInfo& item) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kDeadline, [&] {
      return std::find(items_.begin(), items_.end(), item) != items_.end();
    });
  }
  std::vector<TFolderItemInfo> Items() {
    std::lock_guard lock(mutex_);
    return items_;
  }
  std::vector<std::pair<size_t, size_t>> Limits() {
    std::lock_guard lock(mutex_);
    return limits_;
  }
  bool Reported(const std::string& name, TFolderAction action) {
    auto items = Items();
    return std::find(items.begin(), items.end(), TFolderItemInfo{name, action}) != items.end();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<TFolderItemInfo> items_;
  std::vector<std::pair<size_t, size_t>> limits_;
};

// A small tree:  top.txt  keep.txt  a/b/deep.txt  a/b/c/  gone/x.txt gone/sub/y.txt
class FolderMonitorTest : public ::testing::TestWithParam<TFolderMonBackend> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    root_ = dir_ / "tree";
    fs::create_directories(root_ + "/a/b/c");
    fs::create_directories(root_ + "/gone/sub");
    for (const char* file : {"top.txt", "keep.txt", "a/b/deep.txt", "gone/x.txt", "gone/sub/y.txt"})
      WriteFile(root_ + "/" + file);
    monitor_.SetFolder(root_);
    monitor_.SetBackend(GetParam());
    monitor_.SetFolders({"", "a", "gone", "a/b", "gone/sub", "a/b/c"});
    reports_.Attach(monitor_);
  }

  // Activates the monitor and waits until it watches; skips when fanotify is not available.
  void Start() {
    try {
      monitor_.Activate();
    } catch (const std::exception& error) {
      if (GetParam() == TFolderMonBackend::Fanotify)
        GTEST_SKIP() << "fanotify cannot watch " << root_ << " here (it needs CAP_SYS_ADMIN "
                     << "and directory file handles): " << error.what();
      FAIL() << error.what();
    }
    ASSERT_EQ(monitor_.ActiveBackend(), GetParam());
    ASSERT_TRUE(monitor_.WaitUntilWatching(kDeadline));
  }

  // Start(), true when the test can go on.
  bool Started() {
    Start();
    return !IsSkipped() && !HasFatalFailure();
  }

  std::string Shell(const std::string& command) { return "cd '" + root_ + "' && " + command; }

  TempDir dir_;
  std::string root_;
  TFolderMon monitor_;
  Reports reports_;
};

TEST_P(FolderMonitorTest, RemovalsAndMovesOutAreReportedAsRemovals) {
  if (!Started()) return;
  struct Case {
    const char* command;
    TFolderItemInfo expected;
  };
  const Case cases[] = {
      {"rm top.txt", {"top.txt", faRemoved}},
      {"rm a/b/deep.txt", {"a/b/deep.txt", faRemoved}},
      {"rm -rf gone", {"gone", faRemoved}},
      {"rmdir a/b/c", {"a/b/c", faRemoved}},
      {"mv keep.txt ../outside.txt", {"keep.txt", faRemoved}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ASSERT_EQ(RunCommand(Shell(c.command)), 0);
    EXPECT_TRUE(reports_.WaitFor(c.expected));
  }
}

TEST_P(FolderMonitorTest, CreationsChangesAndRenamesInsideAreNoRemovals) {
  if (!Started()) return;
  ASSERT_EQ(RunCommand(Shell("touch new.txt && mkdir newdir && echo more >> keep.txt && "
                             "chmod 600 keep.txt && mv top.txt renamed.txt && "
                             "mv a/b/deep.txt moved.txt && rm gone/x.txt")),
            0);
  // The removal comes last, so once it is there everything before it has been read.
  ASSERT_TRUE(reports_.WaitFor({"gone/x.txt", faRemoved}));
  for (const TFolderItemInfo& item : reports_.Items())
    EXPECT_TRUE(item.Action != faRemoved || item.Name == "gone/x.txt")
        << item.Name << " reported as removed";
  EXPECT_TRUE(reports_.Reported("top.txt", faRenamedOld));
  EXPECT_TRUE(reports_.Reported("renamed.txt", faRenamedNew));
  EXPECT_TRUE(reports_.Reported("a/b/deep.txt", faRenamedOld));
  EXPECT_TRUE(reports_.Reported("moved.txt", faRenamedNew));
}

TEST_P(FolderMonitorTest, RemovingTheWatchedFolderReportsTheFolderItself) {
  if (!Started()) return;
  ASSERT_EQ(RunCommand("rm -rf '" + root_ + "'"), 0);
  EXPECT_TRUE(reports_.WaitFor({"", faRemoved}));
}

// A folder given through a symbolic link is watched where the link points.
TEST_P(FolderMonitorTest, FolderGivenThroughASymbolicLink) {
  fs::create_directory_symlink(root_, dir_ / "link");
  monitor_.SetFolder(dir_ / "link");
  if (!Started()) return;
  ASSERT_EQ(RunCommand(Shell("rm a/b/deep.txt")), 0);
  EXPECT_TRUE(reports_.WaitFor({"a/b/deep.txt", faRemoved}));
}

TEST_P(FolderMonitorTest, DeactivateReturnsPromptlyWhileNothingHappens) {
  if (!Started()) return;
  auto start = std::chrono::steady_clock::now();
  monitor_.Deactivate();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_FALSE(monitor_.Active());
  // Inactive: a removal now reaches nobody, and the monitor can start again.
  ASSERT_EQ(RunCommand(Shell("rm top.txt")), 0);
  if (!Started()) return;
  ASSERT_EQ(RunCommand(Shell("rm keep.txt")), 0);
  EXPECT_TRUE(reports_.WaitFor({"keep.txt", faRemoved}));
  EXPECT_FALSE(reports_.Reported("top.txt", faRemoved));
}

std::string BackendName(const ::testing::TestParamInfo<TFolderMonBackend>& info) {
  return info.param == TFolderMonBackend::Inotify ? "Inotify" : "Fanotify";
}

INSTANTIATE_TEST_SUITE_P(Backends, FolderMonitorTest,
                         ::testing::Values(TFolderMonBackend::Inotify, TFolderMonBackend::Fanotify),
                         BackendName);

class InotifyBudgetTest : public FolderMonitorTest {};

// With room for three watches only the root and the two shallowest folders are watched; the
// shortfall is reported once, and removals in the unwatched deeper folders go unnoticed.
TEST_P(InotifyBudgetTest, ShortBudgetWatchesTheShallowFoldersAndSaysSo) {
  monitor_.SetWatchBudget(3);
  if (!Started()) return;
  EXPECT_EQ(monitor_.WatchedFolderCount(), 3u);
  EXPECT_EQ(reports_.Limits(), (std::vector<std::pair<size_t, size_t>>{{3, 6}}));
  ASSERT_EQ(RunCommand(Shell("rm a/b/deep.txt gone/sub/y.txt && rm gone/x.txt")), 0);
  ASSERT_TRUE(reports_.WaitFor({"gone/x.txt", faRemoved}));
  EXPECT_FALSE(reports_.Reported("a/b/deep.txt", faRemoved));
  EXPECT_FALSE(reports_.Reported("gone/sub/y.txt", faRemoved));
}

TEST_P(InotifyBudgetTest, EnoughBudgetReportsNoShortfall) {
  if (!Started()) return;
  EXPECT_EQ(monitor_.WatchedFolderCount(), 6u);
  EXPECT_TRUE(reports_.Limits().empty());
}

INSTANTIATE_TEST_SUITE_P(Inotify, InotifyBudgetTest, ::testing::Values(TFolderMonBackend::Inotify),
                         BackendName);

TEST(FolderMonitor, ActivationAndSettingErrors) {
  TempDir dir;
  TFolderMon monitor;
  monitor.SetBackend(TFolderMonBackend::Inotify);
  monitor.SetFolder(dir / "missing");
  EXPECT_THROW(
      {
        try {
          monitor.Activate();
        } catch (const std::runtime_error& error) {
          EXPECT_STREQ(error.what(), "Please supply valid/existing folder");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_FALSE(monitor.Active());

  int activated = 0;
  monitor.OnActivated = [&](TFolderMon&) { ++activated; };
  monitor.SetFolder(dir.path());
  monitor.Activate();
  monitor.Activate();  // already active: nothing happens
  EXPECT_EQ(activated, 1);
  EXPECT_THROW(monitor.SetFolder(dir / "other"), std::runtime_error);
  EXPECT_THROW(monitor.SetMonitorSubFolders(false), std::runtime_error);
  EXPECT_NO_THROW(monitor.SetFolder(dir.path()));  // the same folder is no change
  monitor.Deactivate();
  EXPECT_NO_THROW(monitor.SetFolder(dir / "other"));
}

// The folder list comes from a real scan of a tree with a symbolic link to a folder (listed
// as a file, never watched) and a folder marked deleted after the scan.
TEST(ScannedFolderPaths, ListsTheScannedFoldersShallowFirst) {
  TempDir dir;
  std::string root = dir / "scan";
  fs::create_directories(root + "/z/deep/er");
  fs::create_directories(root + "/b");
  fs::create_directories(root + "/a/removed/below");
  WriteFile(root + "/z/file.txt");
  fs::create_directory_symlink(root + "/z", root + "/link");
  auto files = TNTFS_FILES::CreateSlow(root);
  files->ProcessMFTRecords();
  ASSERT_FALSE(files->WasError) << files->ErrorMEssage;
  for (PMFT_RECORD record : files->FDirList)
    if (record && record->Name() == u"removed") record->Deleted = true;
  EXPECT_EQ(ScannedFolderPaths(*files),
            (std::vector<std::string>{"", "a", "b", "z", "z/deep", "z/deep/er"}));
}

}  // namespace
}  // namespace quarvel
