#include "core/sources/device_watch.h"

#include <fcntl.h>
#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace quarvel {
namespace {

// udev's own daemon relays device events after its rules ran; without it (a container, an
// early boot) the kernel's raw events are the only source.
const char* UdevEventSource() {
  return ::access("/run/udev/control", F_OK) == 0 ? "udev" : "kernel";
}

struct udev_monitor* OpenDeviceMonitor(struct udev* udev) {
  struct udev_monitor* monitor = udev_monitor_new_from_netlink(udev, UdevEventSource());
  if (!monitor) return nullptr;
  // One event per USB device (not one per interface), and every block device.
  if (udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", "usb_device") < 0 ||
      udev_monitor_filter_add_match_subsystem_devtype(monitor, "block", nullptr) < 0 ||
      udev_monitor_enable_receiving(monitor) < 0) {
    udev_monitor_unref(monitor);
    return nullptr;
  }
  return monitor;
}

// The change a udev event stands for, or false for events that change no source (a USB
// device that was merely bound to a driver, for example).
bool DeviceChangeOf(struct udev_device* device, TDeviceChange& change) {
  const char* action = udev_device_get_action(device);
  const char* subsystem = udev_device_get_subsystem(device);
  if (!action || !subsystem) return false;
  std::string_view what(action);
  if (std::string_view(subsystem) == "usb") {
    if (what == "add")
      change = TDeviceChange::dcUSBArrival;
    else if (what == "remove")
      change = TDeviceChange::dcUSBRemove;
    else
      return false;
    return true;
  }
  if (what != "add" && what != "remove" && what != "change") return false;
  change = TDeviceChange::dcBlockDevices;
  return true;
}

}  // namespace

void TDeviceWatch::Start(TDeviceChangeEvent handler, Options options) {
  Stop();
  FHandler = std::move(handler);
  FMountInfoFd = ::open(options.MountInfoPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (options.WatchDevices) {
    FUdev = udev_new();
    if (FUdev) FUdevMonitor = OpenDeviceMonitor(FUdev);
  }
  FStopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if ((FMountInfoFd < 0 && !FUdevMonitor) || FStopFd < 0) {
    std::string reason = std::strerror(errno);
    Stop();
    throw std::runtime_error("cannot watch " + options.MountInfoPath + ": " + reason);
  }
  FWorker = std::thread(&TDeviceWatch::Run, this);
}

void TDeviceWatch::Stop() {
  if (FWorker.joinable()) {
    uint64_t one = 1;
    while (::write(FStopFd, &one, sizeof(one)) < 0 && errno == EINTR) {
    }
    FWorker.join();
  }
  if (FUdevMonitor) udev_monitor_unref(FUdevMonitor);
  if (FUdev) udev_unref(FUdev);
  FUdevMonitor = nullptr;
  FUdev = nullptr;
  if (FMountInfoFd >= 0) ::close(FMountInfoFd);
  if (FStopFd >= 0) ::close(FStopFd);
  FMountInfoFd = FStopFd = -1;
}

void TDeviceWatch::Run() {
  auto report = [this](TDeviceChange change) {
    if (!FHandler) return;
    try {
      FHandler(change);
    } catch (...) {  // a handler's failure must not end the process
    }
  };
  int mountinfo_fd = FMountInfoFd;
  for (;;) {
    // A descriptor of -1 is skipped by poll().
    pollfd fds[3] = {{FStopFd, POLLIN, 0},
                     {mountinfo_fd, POLLPRI, 0},
                     {FUdevMonitor ? udev_monitor_get_fd(FUdevMonitor) : -1, POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents != 0) return;
    // The kernel flags a changed table with POLLPRI | POLLERR once per change; the poll
    // itself re-arms it, no read is needed.
    if (fds[1].revents & POLLPRI) {
      report(TDeviceChange::dcMounts);
    } else if (fds[1].revents != 0) {
      // An error without a change: polling it again would wake at once, for ever.
      mountinfo_fd = -1;
    }
    if (fds[2].revents & POLLIN) {
      while (struct udev_device* device = udev_monitor_receive_device(FUdevMonitor)) {
        TDeviceChange change;
        if (DeviceChangeOf(device, change)) report(change);
        udev_device_unref(device);
      }
    }
  }
}

}  // namespace quarvel
