// Block devices and the file systems on them, found by probing their superblocks with
// libblkid (no cache file, so the answer is always the device's current content).
#pragma once

#include <string>
#include <vector>

namespace quarvel {

struct BlockDevice {
  std::string path;     // "/dev/sdb1"
  std::string fs_type;  // as libblkid names it: "ntfs", "ext4", "vfat", ...
  std::string label;    // the file system's label, "" when it has none
  unsigned dev_major = 0;
  unsigned dev_minor = 0;
  // Whether this process could open the device: false when only the udev database told what
  // is on it.
  bool readable = true;
};

// Every partition and whole disk under /sys/class/block that holds a recognised file system,
// in name order. A device this process cannot open (without root most cannot) is described by
// what udev recorded when it appeared (its database under udev_data, "b<major>:<minor>"
// files), so an NTFS partition is listed even when only the administrator can read it.
// Devices neither could describe and empty ones (a loop device with no file, a drive with no
// medium) are left out quietly.
std::vector<BlockDevice> ProbeBlockDevices(const std::string& udev_data = "/run/udev/data");

// Reads the file system type and label udev recorded for device (whose numbers are set) from
// the database folder udev_data; false when it recorded none.
bool ReadUdevFileSystem(const std::string& udev_data, BlockDevice& device);

// Probes one device or image file; false when it cannot be opened or holds no recognised
// file system. Fills fs_type and label only.
bool ProbeFileSystem(const std::string& path, BlockDevice& device);

// True when path (a block device or an image file) holds an NTFS volume that this process
// can open for reading, which is what reading its MFT needs.
bool IsReadableNtfsDevice(const std::string& path);

// Whether this process may open path for reading: false only when the system refuses it
// (EACCES, EPERM), so a device that is gone or empty does not count as a question of rights.
bool IsAccessDenied(const std::string& path);

}  // namespace quarvel
