// TDeviceWatch: tells the window that the set of sources may have changed: the mount table
// changed (a file system was mounted or unmounted), or a USB device or a block device came or
// went (a stick plugged in, before or without being mounted). The window rebuilds its source
// list a moment after the last report, so a burst of reports costs one rebuild.
//
// Threads: Start runs one worker thread that waits in poll() on /proc/self/mountinfo
// (POLLPRI), a udev monitor and a stop descriptor; Stop wakes and joins it. The handler runs
// on the worker thread and must not call Stop.
#pragma once

#include <functional>
#include <string>
#include <thread>

struct udev;
struct udev_monitor;

namespace quarvel {

enum class TDeviceChange {
  dcMounts,        // the mount table changed
  dcUSBArrival,    // a USB device was added
  dcUSBRemove,     // a USB device was removed
  dcBlockDevices,  // a block device or partition was added, removed or changed
};

class TDeviceWatch {
 public:
  using TDeviceChangeEvent = std::function<void(TDeviceChange change)>;

  struct Options {
    // The mount table polled for changes (another process's table also works).
    std::string MountInfoPath = "/proc/self/mountinfo";
    // Whether udev device events are watched as well.
    bool WatchDevices = true;
  };

  TDeviceWatch() = default;
  ~TDeviceWatch() { Stop(); }
  TDeviceWatch(const TDeviceWatch&) = delete;
  TDeviceWatch& operator=(const TDeviceWatch&) = delete;

  // Starts the worker (after a Stop when running). Throws std::runtime_error when neither the
  // mount table nor udev can be watched; either alone is enough.
  void Start(TDeviceChangeEvent handler, Options options);
  void Start(TDeviceChangeEvent handler) { Start(std::move(handler), Options{}); }
  void Stop();
  bool Running() const { return FWorker.joinable(); }
  // Whether udev device events reach this watch (false when udev could not be opened).
  bool WatchingDevices() const { return FUdevMonitor != nullptr; }

 private:
  void Run();

  TDeviceChangeEvent FHandler;
  int FMountInfoFd = -1;
  int FStopFd = -1;
  ::udev* FUdev = nullptr;
  ::udev_monitor* FUdevMonitor = nullptr;
  std::thread FWorker;
};

}  // namespace quarvel
