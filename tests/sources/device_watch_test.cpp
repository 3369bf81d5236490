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

class MountReports {
 public:
  TDeviceWatch::TDeviceChangeEvent Handler() {
    return [this](TDeviceChange change) {
      if (change != TDeviceChange::dcMounts) return;
      std::lock_guard lock(mutex_);
      ++count_;
      changed_.notify_all();
    };
  }
  // Waits until more than `seen` mount changes were reported; false after 5 s.
  bool WaitBeyond(int seen) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 5s, [&] { return count_ > seen; });
  }
  int Count() {
    std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

TEST(DeviceWatch, MountAndUnmountAreReported) {
  test::TempDir dir;
  std::string point = dir / "mnt";
  ASSERT_EQ(::mkdir(point.c_str(), 0700), 0);
  MountReports reports;
  TDeviceWatch watch;
  watch.Start(reports.Handler());
  ASSERT_TRUE(watch.Running());

  bool mounted = ::mount("quarvel-test", point.c_str(), "tmpfs", 0, "size=1m") == 0;
  QUARVEL_REQUIRE(mounted, std::string("mounting a tmpfs needs root: ") + std::strerror(errno));
  int before = 0;
  EXPECT_TRUE(reports.WaitBeyond(before)) << "the mount was not reported";
  before = reports.Count();
  ASSERT_EQ(::umount(point.c_str()), 0);
  EXPECT_TRUE(reports.WaitBeyond(before)) << "the unmount was not reported";
}

TEST(DeviceWatch, StopIsPromptAndStartsAgain) {
  MountReports reports;
  TDeviceWatch watch;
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
  options.MountInfoPath = "/nonexistent/mountinfo";
  options.WatchDevices = false;
  EXPECT_THROW(watch.Start([](TDeviceChange) {}, options), std::runtime_error);
  EXPECT_FALSE(watch.Running());
}

}  // namespace
}  // namespace quarvel
