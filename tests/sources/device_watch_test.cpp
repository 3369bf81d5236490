// The device watch against the real mount table: a tmpfs mounted and unmounted on a
// temporary folder (needs root).
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "core/sources/device_watch.h"
#include "support/ntfs_images.h"
#include "support/prerequisites.h"

namespace quarvel {
namespace {

using namespace std::chrono_literals;

// Counts the reports of one kind of change.
class ChangeReports {
 public:
  // Counts only changes of `kind`. The handler captures `this`, so the watch is declared after
  // this object and destroyed first.
  explicit ChangeReports(TDeviceChange kind) : kind_(kind) {}
  TDeviceWatch::TDeviceChangeEvent Handler() {
    // May run on the watch's thread; the lock guards the count and notify_all wakes WaitBeyond.
    return [this](TDeviceChange change) {
      if (change != kind_) return;
      std::lock_guard lock(mutex_);
      ++count_;
      changed_.notify_all();
    };
  }
  // Waits until more than `seen` changes were reported; false after 5 s.
  bool WaitBeyond(int seen) {
    std::unique_lock lock(mutex_);
    // The predicate guards against spurious wakeups and against reports that arrived before the
    // wait began.
    return changed_.wait_for(lock, 5s, [&] { return count_ > seen; });
  }
  int Count() {
    std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  TDeviceChange kind_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

TEST(DeviceWatch, MountAndUnmountAreReported) {
  test::TempDir dir;
  std::string point = dir / "mnt";
  ASSERT_EQ(::mkdir(point.c_str(), 0700), 0);
  ChangeReports reports(TDeviceChange::dcMounts);
  TDeviceWatch watch;
  watch.Start(reports.Handler());
  ASSERT_TRUE(watch.Running());

  bool mounted = ::mount("quarvel-test", point.c_str(), "tmpfs", 0, "size=1m") == 0;
  QUARVEL_REQUIRE(mounted, std::string("mounting a tmpfs needs root: ") + std::strerror(errno));
  // The first wait needs any report, then `before` takes the count so far, so the unmount must add
  // one more report.
  int before = 0;
  EXPECT_TRUE(reports.WaitBeyond(before)) << "the mount was not reported";
  before = reports.Count();
  ASSERT_EQ(::umount(point.c_str()), 0);
  EXPECT_TRUE(reports.WaitBeyond(before)) << "the unmount was not reported";
}

// A loop device attached to an image file is a new block device.
TEST(DeviceWatch, NewBlockDeviceIsReported) {
  test::TempDir dir;
  ChangeReports reports(TDeviceChange::dcBlockDevices);
  TDeviceWatch watch;
  watch.Start(reports.Handler());
  QUARVEL_REQUIRE(watch.WatchingDevices(), "udev device events cannot be received");
  std::string image = dir / "disk.img";
  std::string device;
  QUARVEL_REQUIRE(
      test::RunCommand("truncate -s 1M '" + image + "' && losetup -f --show '" + image + "'",
                       &device) == 0,
      "no loop device could be attached");
  while (!device.empty() && device.back() == '\n') device.pop_back();
  // Only block-device changes are counted, so a mount report cannot satisfy this wait.
  EXPECT_TRUE(reports.WaitBeyond(0)) << "attaching " << device << " was not reported";
  test::RunCommand("losetup -d '" + device + "'");
}

TEST(DeviceWatch, StopIsPromptAndStartsAgain) {
  ChangeReports reports(TDeviceChange::dcMounts);
  TDeviceWatch watch;
  // Two rounds show that a stopped watch starts again on the same object.
  for (int round = 0; round < 2; ++round) {
    watch.Start(reports.Handler());
    auto start = std::chrono::steady_clock::now();
    watch.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_FALSE(watch.Running());
  }
}

TEST(DeviceWatch, FailsWhenThereIsNothingToWatch) {
  TDeviceWatch watch;
  TDeviceWatch::Options options;
  // With both sources unavailable, Start throws and the watch is left not running.
  options.MountInfoPath = "/nonexistent/mountinfo";
  options.WatchDevices = false;
  EXPECT_THROW(watch.Start([](TDeviceChange) {}, options), std::runtime_error);
  EXPECT_FALSE(watch.Running());
}

}  // namespace
}  // namespace quarvel
