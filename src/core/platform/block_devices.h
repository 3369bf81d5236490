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
};

// Every partition and whole disk under /sys/class/block that holds a recognised file system,
// in name order. Devices that cannot be opened (without root most cannot) and empty ones
// (a loop device with no file, a drive with no medium) are left out quietly.
std::vector<BlockDevice> ProbeBlockDevices();

// Probes one device or image file; false when it cannot be opened or holds no recognised
// file system. Fills fs_type and label only.
bool ProbeFileSystem(const std::string& path, BlockDevice& device);

// True when path (a block device or an image file) holds an NTFS volume that this process
// can open for reading, which is what reading its MFT needs.
bool IsReadableNtfsDevice(const std::string& path);

}  // namespace quarvel
