/*
 * Builds the program's view of portable devices on a PortableDeviceLayer: display names for
 * devices and storages, the listed devices with first-storage figures, and device paths resolved
 * to a device, storage and folder. ResolveDevicePath does the core work. It splits the path, finds
 * the device by case-insensitive display name, opens it, lists its storages, and then matches the
 * first name below the device against storages and each later name against the folder children of
 * the object reached so far. GetDeviceCapacity reuses that resolution to pick which storage's
 * capacity to report.
 */
#include "core/sources/portable_devices.h"

#include <cstdio>

#include "core/platform/debug_log.h"
#include "core/platform/text.h"

namespace quarvel {

namespace {

// Also true for empty text, because find_first_not_of then returns npos, so an empty friendly name
// falls back to the description.
bool IsBlank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The first device whose display name matches, in the layer's order.
bool FindDevice(PortableDeviceLayer& layer, std::string_view name, PortableDeviceInfo& found,
                std::string& error) {
  std::vector<PortableDeviceInfo> devices;
  if (!layer.ListDevices(devices, error)) return false;
  for (PortableDeviceInfo& device : devices) {
    // Matching uses the display name, so a device with a blank friendly name is found by its
    // description.
    if (EqualsIgnoringAsciiCase(DeviceDisplayName(device), name)) {
      found = std::move(device);
      return true;
    }
  }
  error = "Portable device not found: " + std::string(name);
  return false;
}

}  // namespace

std::string DeviceDisplayName(const PortableDeviceInfo& device) {
  return IsBlank(device.friendly_name) ? device.description : device.friendly_name;
}

std::string StorageDisplayName(const PortableStorageInfo& storage) {
  if (!IsBlank(storage.description)) return storage.description;
  char id[16];
  // %08X gives eight uppercase hex digits, so id 0x10001 becomes "Storage 00010001".
  std::snprintf(id, sizeof(id), "%08X", storage.id);
  return std::string("Storage ") + id;
}

std::vector<PortableDeviceEntry> ListPortableDevices(PortableDeviceLayer& layer) {
  DebugLog("LoadMFTDevices Start");
  std::vector<PortableDeviceInfo> devices;
  std::string error;
  std::vector<PortableDeviceEntry> entries;
  if (!layer.ListDevices(devices, error)) {
    DebugLog("LoadMFTDevices: " + error);
    return entries;
  }
  for (const PortableDeviceInfo& device : devices) {
    PortableDeviceEntry entry;
    entry.display_name = DeviceDisplayName(device);
    entry.id = device.id;
    entry.space.itempath = entry.display_name;
    std::vector<PortableStorageInfo> storages;
    std::unique_ptr<PortableDevice> opened = layer.Open(device.id, error);
    // Only the first storage's figures are taken; a device that cannot be opened or has no storage
    // is still listed, with space left unfilled.
    if (opened != nullptr && opened->ListStorages(storages, error) && !storages.empty()) {
      FillFromStorage(storages.front(), entry.space);
    } else if (!error.empty()) {
      DebugLog("LoadMFTDevices: " + entry.display_name + ": " + error);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Trace: "Phone\Internal storage\\DCIM\" gives device "Phone" and names {"Internal storage",
// "DCIM"}; the first piece is kept even when empty, and ResolveDevicePath rejects that case.
DevicePathParts SplitDevicePath(std::string_view path) {
  DevicePathParts parts;
  bool first = true;
  while (true) {
    const size_t end = path.find(kDevicePathSeparator);
    std::string_view name = path.substr(0, end);
    if (first) {
      parts.device.assign(name);
      first = false;
    } else if (!name.empty()) {
      parts.names.emplace_back(name);
    }
    if (end == std::string_view::npos) break;
    path.remove_prefix(end + 1);
  }
  return parts;
}

bool ResolveDevicePath(PortableDeviceLayer& layer, std::string_view path,
                       ResolvedDevicePath& resolved, std::string& error,
                       std::unique_ptr<PortableDevice>* keep_open) {
  // Reset first so fields from an earlier call do not survive into this one.
  resolved = ResolvedDevicePath{};
  const DevicePathParts parts = SplitDevicePath(path);
  if (parts.device.empty()) {
    error = "Empty device path";
    return false;
  }
  PortableDeviceInfo info;
  if (!FindDevice(layer, parts.device, info, error)) return false;
  std::unique_ptr<PortableDevice> device = layer.Open(info.id, error);
  if (device == nullptr) return false;
  resolved.device_id = info.id;
  resolved.device_name = DeviceDisplayName(info);
  // Storages are listed even for a path naming only the device, since GetDeviceCapacity falls back
  // to the first one.
  if (!device->ListStorages(resolved.storages, error)) return false;

  std::string reached = resolved.device_name;  // for the error text
  for (size_t i = 0; i < parts.names.size(); ++i) {
    const std::string& name = parts.names[i];
    bool found = false;
    // Level 0 selects a storage; later levels search under resolved.object, which starts at that
    // storage's root.
    if (i == 0) {
      for (const PortableStorageInfo& storage : resolved.storages) {
        if (EqualsIgnoringAsciiCase(StorageDisplayName(storage), name)) {
          resolved.in_storage = true;
          resolved.storage = storage;
          resolved.object = kPortableStorageRoot;
          found = true;
          break;
        }
      }
    } else {
      std::vector<PortableObjectInfo> children;
      if (!device->ListChildren(resolved.storage.id, resolved.object, children, error)) {
        error = reached + ": " + error;
        return false;
      }
      for (const PortableObjectInfo& child : children) {
        // Files with a matching name are skipped, so a resolved path always ends on a storage or a
        // folder.
        if (child.folder && EqualsIgnoringAsciiCase(child.name, name)) {
          resolved.object = child.id;
          found = true;
          break;
        }
      }
    }
    if (!found) {
      error = "Folder not found on the portable device: " + reached + kDevicePathSeparator + name;
      return false;
    }
    // reached grows by one name per level, so an error shows the path up to the level that failed.
    reached += kDevicePathSeparator + name;
  }
  // Without keep_open, the device is destroyed on return, which closes the session.
  if (keep_open != nullptr) *keep_open = std::move(device);
  return true;
}

void FillFromStorage(const PortableStorageInfo& storage, TDiskSizeInfo& info) {
  info.totalspace = storage.capacity;
  info.freespace = storage.free_space;
  info.hastotalandfreespace = true;
}

bool GetDeviceCapacity(PortableDeviceLayer& layer, std::string_view path, TDiskSizeInfo& info) {
  info = TDiskSizeInfo{};
  info.itempath.assign(path);
  ResolvedDevicePath resolved;
  std::string error;
  if (!ResolveDevicePath(layer, path, resolved, error)) {
    DebugLog("GetDeviceCapacity: " + error);
    return false;
  }
  if (resolved.in_storage) {
    FillFromStorage(resolved.storage, info);
  } else if (!resolved.storages.empty()) {
    FillFromStorage(resolved.storages.front(), info);
  } else {
    return false;
  }
  return true;
}

}  // namespace quarvel
