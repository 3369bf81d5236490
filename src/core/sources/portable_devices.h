// Portable devices as the program sees them, on top of any PortableDeviceLayer: the names
// the source list shows, device paths and their resolution, and capacity figures.
//
// A device path is the device's display name, then "\" and one name per level below it:
// first a storage ("Phone\Internal storage"), then folders ("Phone\Internal storage\DCIM").
// Names are compared ignoring the case of ASCII letters; when two devices (or two children of
// one folder) have the same name, the first in the device's order is used.
//
// Every call enumerates the devices afresh and closes what it opened before it returns,
// unless the caller asks to keep the device open.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/disk_size_info.h"
#include "core/sources/portable_device_layer.h"

namespace quarvel {

// The separator of device paths (device paths have no drive letter or leading separator).
inline constexpr char kDevicePathSeparator = '\\';

// A device as the source list shows it.
struct PortableDeviceEntry {
  std::string display_name;
  std::string id;  // PortableDeviceInfo::id
  // The figures of its first storage (what a scan of the device path reads first), so the
  // information panel shows them before a scan; hastotalandfreespace false when unknown.
  TDiskSizeInfo space;
};

// The friendly name, else (blank after trimming) the description.
std::string DeviceDisplayName(const PortableDeviceInfo& device);

// The storage's description, else a name made from its id ("Storage 00010001"). Not
// translated: the name is part of device paths that users store.
std::string StorageDisplayName(const PortableStorageInfo& storage);

// The attached devices in the layer's order (devices that cannot be opened are left out by
// the layer), with their capacity. Empty when the layer cannot enumerate; the reason goes to
// the debug log.
std::vector<PortableDeviceEntry> ListPortableDevices(PortableDeviceLayer& layer);

// The device part and the names below it; empty names (doubled or trailing separators) are
// dropped.
struct DevicePathParts {
  std::string device;
  std::vector<std::string> names;
};
DevicePathParts SplitDevicePath(std::string_view path);

// What a device path names.
struct ResolvedDevicePath {
  std::string device_id;
  std::string device_name;      // the display name of the device that matched
  bool in_storage = false;      // false: the device itself, whose storages are its first level
  PortableStorageInfo storage;  // the storage the path lies in (in_storage)
  uint32_t object = kPortableStorageRoot;     // the folder; kPortableStorageRoot: the storage
  std::vector<PortableStorageInfo> storages;  // every storage of the device, in its order
};

// Resolves a device path: the first device whose display name matches, then the storage and
// the folders named below it (files do not count). False with an error text when the device
// is not attached or cannot be opened, or a name is not found. When keep_open is given, the
// opened device is handed over in it (the walk lists through the same session).
bool ResolveDevicePath(PortableDeviceLayer& layer, std::string_view path,
                       ResolvedDevicePath& resolved, std::string& error,
                       std::unique_ptr<PortableDevice>* keep_open = nullptr);

// The disk figures of a device path for the information panel: itempath := path; total and
// free space of the storage the path lies in, or of the device's first storage for a path
// naming only the device. False (no figures) when the path does not resolve or the device
// has no storage.
bool GetDeviceCapacity(PortableDeviceLayer& layer, std::string_view path, TDiskSizeInfo& info);

// The figures of one storage (hastotalandfreespace set; usedspace left for the scan).
void FillFromStorage(const PortableStorageInfo& storage, TDiskSizeInfo& info);

}  // namespace quarvel
