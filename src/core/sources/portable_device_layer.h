// The thin layer between the program and portable media devices (phones, cameras, players
// that speak MTP or PTP over USB). It only enumerates: devices, their storages and the
// children of one object. Everything built on it (the source list entries, device paths, the
// device walk, capacity figures) lives in portable_devices.h and works on any layer, so tests
// run it against a fake device.
//
// Errors never throw: a call answers false with a text saying why.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quarvel {

// One attached device as enumeration sees it.
struct PortableDeviceInfo {
  // Names the device to Open while it stays attached (for USB: bus and device number).
  std::string id;
  std::string friendly_name;  // the name the owner gave the device; may be blank
  std::string description;    // manufacturer and model, for devices without a friendly name
  std::string serial;         // empty when unknown
};

// One storage of a device (internal memory, a memory card).
struct PortableStorageInfo {
  uint32_t id = 0;
  std::string description;  // "Internal storage", "SD card", ...
  uint64_t capacity = 0;    // bytes
  uint64_t free_space = 0;  // bytes
};

// The object a storage's top level hangs from.
inline constexpr uint32_t kPortableStorageRoot = 0xFFFFFFFFu;

// One child object of a folder (or of a storage's top level).
struct PortableObjectInfo {
  uint32_t id = 0;
  std::string name;  // UTF-8 as the device reports it; may be empty
  bool folder = false;
  uint64_t size = 0;          // bytes; 0 for folders
  int64_t modified_unix = 0;  // seconds since 1970-01-01 UTC; 0 = no date
};

// An open device. Only one thread uses it at a time.
class PortableDevice {
 public:
  virtual ~PortableDevice() = default;
  // The device's storages in the device's order, with current capacity and free figures.
  virtual bool ListStorages(std::vector<PortableStorageInfo>& storages, std::string& error) = 0;
  // The direct children of parent (kPortableStorageRoot for the storage's top level), in
  // the device's order. On failure, children holds nothing.
  virtual bool ListChildren(uint32_t storage_id, uint32_t parent,
                            std::vector<PortableObjectInfo>& children, std::string& error) = 0;
};

class PortableDeviceLayer {
 public:
  virtual ~PortableDeviceLayer() = default;
  // Every attached device in a stable order (bus order for USB). No device attached is an
  // empty list and true; false only when the devices could not be asked at all.
  virtual bool ListDevices(std::vector<PortableDeviceInfo>& devices, std::string& error) = 0;
  // Opens the device with that id; nullptr with an error text when it is gone, busy or not
  // permitted. The device closes when the returned object is destroyed.
  virtual std::unique_ptr<PortableDevice> Open(const std::string& id, std::string& error) = 0;
};

// The layer the program uses: the one installed last, else the libmtp layer (created on
// first use). Thread-safe.
std::shared_ptr<PortableDeviceLayer> PortableDeviceLayerInUse();

// Replaces the layer for every later caller (tests install a fake; nullptr restores the
// libmtp layer). Callers that already hold the previous layer keep it until they let go.
void InstallPortableDeviceLayer(std::shared_ptr<PortableDeviceLayer> layer);

}  // namespace quarvel
