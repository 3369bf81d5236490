// The source list of the window: mounted file systems, unmounted NTFS devices, the user's
// own folders and the four fixed entries that open dialogs, each with its source kind.
// BuildSourceList is pure (it works on what GatherSourceListInput read from the system), so
// the list can be built from a recorded mount table.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/source_kinds.h"
#include "core/platform/block_devices.h"
#include "core/platform/mounts.h"
#include "core/sources/portable_devices.h"
#include "core/sources/scan_driver.h"

namespace quarvel {

struct SourceEntry {
  std::string text;  // as shown in the list
  SourceEntryKind kind = kSourceKindDrive;
  // What is scanned: the mount point of a mounted file system, the device of an unmounted
  // one, the folder of a user folder, the device path of a portable device (its display
  // name); empty for the fixed entries.
  std::string path;
  // The backing device or source of a file system, the id of a portable device ("" for
  // folders).
  std::string device;
  std::string fs_type;  // the mount's file system type, or the probed one when unmounted
  // Figures known before any scan (a portable device's storage); else hastotalandfreespace
  // is false and the panel asks the file system.
  TDiskSizeInfo space;
};

struct SourceListInput {
  std::vector<MountEntry> mounts;                     // the mount table in table order
  std::vector<BlockDevice> block_devices;             // every probed device with a file system
  std::vector<PortableDeviceEntry> portable_devices;  // in the device layer's order
  std::vector<std::string> user_folders;              // "CustomFolder1", "CustomFolder2", ...
  // Whether a device or image file that block_devices does not describe (the source of a
  // FUSE mount of an image) holds an NTFS volume this process can read.
  std::function<bool(const std::string& device)> readable_ntfs;
  // The translation function for the texts of the fixed entries.
  std::function<std::string(std::string_view)> translate;
};

// The entries in list order: mounted file systems sorted by mount point, unmounted NTFS
// devices (readable by this process or not) in the order given (ProbeBlockDevices sorts them by
// path), the portable devices (kind 9, shown under their display names) in the order given, the
// non-empty user folders in their order, then the entries of kinds 2, 7, 3 and 4. Left out: pseudo
// file systems, memory file systems under /dev, /run, /proc and /sys, squashfs package images,
// mounts hidden by a later mount at the same point, and mounts that show a folder another
// listed mount of the same file system already shows (bind mounts of a subfolder).
std::vector<SourceEntry> BuildSourceList(const SourceListInput& input);

// The entry selected when the list is shown: the root file system "/", else the first entry
// (-1 for an empty list).
int DefaultSourceIndex(const std::vector<SourceEntry>& entries);

// The drive entry (kind 0 or 1) whose path is path (trailing "/" ignored), or -1. A folder
// chosen in the dialog that is a listed file system is scanned as that entry, so an NTFS
// mount point is read through its MFT.
int FindDriveEntry(const std::vector<SourceEntry>& entries, const std::string& path);

// Reads the mount table, probes the block devices and enumerates the portable devices afresh
// through devices (the layer in use when nullptr); readable_ntfs is IsReadableNtfsDevice and
// translate the program's translation function. Mounts of a single file (as containers have
// for /etc/hosts) are dropped, since only folders can be scanned.
// Cost: the mount table and block device probe take milliseconds; the portable devices take
// what MtpDeviceLayer::ListDevices takes (an MTP session per attached device, up to seconds
// each). A window calls this off its user-interface thread.
SourceListInput GatherSourceListInput(std::vector<std::string> user_folders,
                                      PortableDeviceLayer* devices = nullptr);

// How a path of the given kind is scanned: kinds 0 and 8 (and 2, a chosen folder) walk the
// folder; kind 1 reads the NTFS volume of the device, or walks the mount point when the
// device is no longer readable; kind 3 reads an MFT dump and kind 4 imports a file list,
// whatever their file names end with; kind 9 walks the device path through the portable
// device layer in use. False with an error for a path that does not exist and for kinds that
// have no path of their own (7, and those without a source on Linux). A device path is not
// looked up here (that opens the device, which takes a while): a path that names no device
// or folder fails when it is scanned, as the source's error.
bool ScanSourceForKind(SourceEntryKind kind, const std::string& path, ScanSource& source,
                       std::string& error);

// ScanSourceForKind for a drive, NTFS drive, user folder or portable device entry (shown under
// its path). An NTFS drive is read through its MFT: directly when this process can read the
// device; through the elevated helper when the system refuses it (not as root), with the
// mount point of a mounted volume as the folder walked should the elevation be refused; and
// a mounted volume whose device has gone is walked.
bool ScanSourceOfEntry(const SourceEntry& entry, ScanSource& source, std::string& error);

}  // namespace quarvel
