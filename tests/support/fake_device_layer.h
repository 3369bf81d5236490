// A portable device layer built from a small table, for the tests of everything above the
// layer: devices with storages and object trees, listings that fail, a hook into every
// listing, and a count of the devices left open.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/sources/portable_device_layer.h"

namespace quarvel::testing {

struct FakeObject {
  uint32_t id;
  uint32_t parent;  // kPortableStorageRoot: the storage's top level
  std::string name;
  bool folder;
  uint64_t size = 0;
  int64_t modified_unix = 0;
};

struct FakeStorage {
  PortableStorageInfo info;
  std::vector<FakeObject> objects;  // listed in this order
};

struct FakeDevice {
  PortableDeviceInfo info;
  std::vector<FakeStorage> storages;
  bool opens = true;
  std::set<uint32_t> failing_folders;  // listing their children fails
};

class FakeDeviceLayer : public PortableDeviceLayer {
 public:
  std::vector<FakeDevice> devices;
  bool list_fails = false;
  // Called with the folder before each listing of children.
  std::function<void(uint32_t folder)> on_list;
  std::atomic<int> open_devices{0};  // opened and not yet closed (scans run in parallel)
  std::atomic<int> listings{0};      // ListChildren calls

  bool ListDevices(std::vector<PortableDeviceInfo>& out, std::string& error) override {
    out.clear();
    if (list_fails) {
      error = "bus not reachable";
      return false;
    }
    for (const FakeDevice& d : devices) out.push_back(d.info);
    return true;
  }

  std::unique_ptr<PortableDevice> Open(const std::string& id, std::string& error) override {
    for (const FakeDevice& d : devices) {
      if (d.info.id != id) continue;
      if (!d.opens) break;
      return std::make_unique<Session>(*this, d);
    }
    error = "cannot open " + id;
    return nullptr;
  }

 private:
  class Session : public PortableDevice {
   public:
    Session(FakeDeviceLayer& layer, const FakeDevice& device) : layer_(layer), device_(device) {
      ++layer_.open_devices;
    }
    ~Session() override { --layer_.open_devices; }

    bool ListStorages(std::vector<PortableStorageInfo>& out, std::string&) override {
      out.clear();
      for (const FakeStorage& s : device_.storages) out.push_back(s.info);
      return true;
    }

    bool ListChildren(uint32_t storage_id, uint32_t parent, std::vector<PortableObjectInfo>& out,
                      std::string& error) override {
      out.clear();
      ++layer_.listings;
      if (layer_.on_list) layer_.on_list(parent);
      if (device_.failing_folders.count(parent) != 0) {
        error = "I/O error";
        return false;
      }
      for (const FakeStorage& s : device_.storages) {
        if (s.info.id != storage_id) continue;
        for (const FakeObject& o : s.objects) {
          if (o.parent == parent) out.push_back({o.id, o.name, o.folder, o.size, o.modified_unix});
        }
      }
      return true;
    }

   private:
    FakeDeviceLayer& layer_;
    const FakeDevice& device_;
  };
};

// A layer with one phone ("Phone", id "1:4") whose internal storage holds objects.
inline std::shared_ptr<FakeDeviceLayer> OnePhoneLayer(uint64_t capacity, uint64_t free_space,
                                                      std::vector<FakeObject> objects) {
  auto layer = std::make_shared<FakeDeviceLayer>();
  FakeDevice phone;
  phone.info = {"1:4", "Phone", "Acme A1", "SN1"};
  FakeStorage internal;
  internal.info = {0x10001, "Internal storage", capacity, free_space};
  internal.objects = std::move(objects);
  phone.storages = {std::move(internal)};
  layer->devices = {std::move(phone)};
  return layer;
}

// Installs a layer for the scan driver and the source list while in scope.
class ScopedDeviceLayer {
 public:
  explicit ScopedDeviceLayer(std::shared_ptr<PortableDeviceLayer> layer) {
    InstallPortableDeviceLayer(std::move(layer));
  }
  ~ScopedDeviceLayer() { InstallPortableDeviceLayer(nullptr); }
  ScopedDeviceLayer(const ScopedDeviceLayer&) = delete;
  ScopedDeviceLayer& operator=(const ScopedDeviceLayer&) = delete;
};

}  // namespace quarvel::testing
