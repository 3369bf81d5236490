/*
 * Enumerates and opens MTP devices through libmtp, behind the PortableDeviceLayer interface.
 * ListDevices detects the raw USB devices and opens each one briefly to read its names, except
 * devices already held open, which it reports from what Open recorded. Open detects again, finds
 * the entry whose bus:devnum id matches, refuses an id that is already open, and returns an
 * MtpDevice. That MtpDevice owns the detected array, and on destruction it releases the device and
 * removes its id from the shared OpenSessions. Detection, opening and release all run under one
 * process-wide mutex, because libmtp's global state is shared.
 */
#include "core/sources/mtp_device_layer.h"

#include <libmtp.h>

#include <cstdlib>
#include <map>

#include "core/platform/debug_log.h"

namespace quarvel {

// Shared through shared_ptr by the layer and every MtpDevice, so a device destroyed after its
// layer can still remove its entry.
struct MtpDeviceLayer::OpenSessions {
  std::mutex mutex;
  std::map<std::string, PortableDeviceInfo> open;  // by id: devices a PortableDevice holds
};

namespace {

// libusb and libmtp's device table are set up once per process; detection and opening share
// libmtp's global state, so they run one at a time.
std::mutex& LibmtpMutex() {
  static std::mutex mutex;
  return mutex;
}

void InitLibmtpOnce() {
  static std::once_flag once;
  std::call_once(once, [] { LIBMTP_Init(); });
}

// Frees the raw device array that LIBMTP_Detect_Raw_Devices allocated, which must be released with
// free.
struct FreeWithFree {
  void operator()(void* p) const { std::free(p); }
};
using RawDevices = std::unique_ptr<LIBMTP_raw_device_t, FreeWithFree>;

// libmtp returns malloc'ed strings (or NULL); this takes ownership.
std::string TakeString(char* text) {
  std::string result = text != nullptr ? text : "";
  std::free(text);
  return result;
}

// Returns an empty string when the text is blank; for example, "  Pixel \n" becomes "Pixel".
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// When either side is blank, returns the other side. For example, ("Google", "Pixel 7") gives
// "Google Pixel 7", and ("Samsung", "Samsung Galaxy S10") gives only the model.
std::string JoinWords(const std::string& a, const std::string& b) {
  const std::string left = Trimmed(a);
  const std::string right = Trimmed(b);
  if (left.empty() || right.empty()) return left + right;
  // Many devices repeat the maker in the model ("Samsung" "Samsung Galaxy S10").
  if (right.rfind(left, 0) == 0) return right;
  return left + " " + right;
}

// For example, bus_location 3 and devnum 5 give "3:5". The number can change when the device is
// plugged in again, so an id is only good while the device stays attached.
std::string IdOf(const LIBMTP_raw_device_t& raw) {
  return std::to_string(raw.bus_location) + ":" + std::to_string(raw.devnum);
}

// The texts of the device's error stack, which is then cleared.
std::string TakeErrors(LIBMTP_mtpdevice_t* device, const char* fallback) {
  // Joins every non-null error text with "; ", and falls back when the stack holds no text.
  std::string text;
  for (LIBMTP_error_t* e = LIBMTP_Get_Errorstack(device); e != nullptr; e = e->next) {
    if (e->error_text == nullptr) continue;
    if (!text.empty()) text += "; ";
    text += Trimmed(e->error_text);
  }
  LIBMTP_Clear_Errorstack(device);
  return text.empty() ? fallback : text;
}

// Detects the attached MTP devices. No device is an empty list, not an error.
bool DetectRawDevices(RawDevices& raw, int& count, std::string& error) {
  InitLibmtpOnce();
  LIBMTP_raw_device_t* list = nullptr;
  count = 0;
  const LIBMTP_error_number_t result = LIBMTP_Detect_Raw_Devices(&list, &count);
  // Takes the list before inspecting the result, so the array is freed on the error paths as well.
  raw.reset(list);
  switch (result) {
    case LIBMTP_ERROR_NONE:
      return true;
    case LIBMTP_ERROR_NO_DEVICE_ATTACHED:
      count = 0;
      return true;
    case LIBMTP_ERROR_CONNECTING:
      error = "Cannot reach the USB devices (libusb could not be initialised)";
      break;
    case LIBMTP_ERROR_MEMORY_ALLOCATION:
      error = "Out of memory while detecting portable devices";
      break;
    default:
      error = "Portable devices could not be detected (libmtp error " +
              std::to_string(static_cast<int>(result)) + ")";
      break;
  }
  // Every failure leaves count at 0, so a caller looping over the list does nothing.
  count = 0;
  return false;
}

// The description tries the device's manufacturer and model, then libmtp's device table vendor and
// product, then "MTP device <id>". The getters may push errors, so the stack is cleared before
// returning.
PortableDeviceInfo InfoOfOpenDevice(LIBMTP_mtpdevice_t* device, const LIBMTP_raw_device_t& raw) {
  PortableDeviceInfo info;
  info.id = IdOf(raw);
  info.friendly_name = TakeString(LIBMTP_Get_Friendlyname(device));
  info.description = JoinWords(TakeString(LIBMTP_Get_Manufacturername(device)),
                               TakeString(LIBMTP_Get_Modelname(device)));
  if (info.description.empty()) {
    const LIBMTP_device_entry_t& entry = raw.device_entry;
    info.description = JoinWords(entry.vendor != nullptr ? entry.vendor : "",
                                 entry.product != nullptr ? entry.product : "");
  }
  if (info.description.empty()) info.description = "MTP device " + info.id;
  info.serial = Trimmed(TakeString(LIBMTP_Get_Serialnumber(device)));
  LIBMTP_Clear_Errorstack(device);
  return info;
}

class MtpDevice : public PortableDevice {
 public:
  MtpDevice(RawDevices raw, LIBMTP_mtpdevice_t* device, std::string id,
            std::shared_ptr<MtpDeviceLayer::OpenSessions> sessions)
      : raw_(std::move(raw)), device_(device), id_(std::move(id)), sessions_(std::move(sessions)) {}

  // Release runs under LibmtpMutex before the id is erased. Open checks the id while holding that
  // mutex, so an Open that no longer finds the id runs after the release.
  ~MtpDevice() override {
    {
      std::lock_guard lock(LibmtpMutex());
      LIBMTP_Release_Device(device_);
    }
    std::lock_guard lock(sessions_->mutex);
    sessions_->open.erase(id_);
  }

  bool ListStorages(std::vector<PortableStorageInfo>& storages, std::string& error) override {
    storages.clear();
    // Clears the stack first, so TakeErrors reports only errors from this call.
    LIBMTP_Clear_Errorstack(device_);
    if (LIBMTP_Get_Storage(device_, LIBMTP_STORAGE_SORTBY_NOTSORTED) < 0) {
      error = TakeErrors(device_, "The device's storages could not be read");
      return false;
    }
    // LIBMTP_Get_Storage filled device_->storage as a linked list.
    for (LIBMTP_devicestorage_t* s = device_->storage; s != nullptr; s = s->next) {
      PortableStorageInfo info;
      info.id = s->id;
      info.description = Trimmed(s->StorageDescription != nullptr ? s->StorageDescription : "");
      if (info.description.empty() && s->VolumeIdentifier != nullptr) {
        info.description = Trimmed(s->VolumeIdentifier);
      }
      info.capacity = s->MaxCapacity;
      info.free_space = s->FreeSpaceInBytes;
      storages.push_back(std::move(info));
    }
    return true;
  }

  bool ListChildren(uint32_t storage_id, uint32_t parent, std::vector<PortableObjectInfo>& children,
                    std::string& error) override {
    children.clear();
    LIBMTP_Clear_Errorstack(device_);
    LIBMTP_file_t* files = LIBMTP_Get_Files_And_Folders(device_, storage_id, parent);
    // An empty folder and a failed listing both answer NULL; only the error stack tells
    // them apart.
    if (files == nullptr && LIBMTP_Get_Errorstack(device_) != nullptr) {
      error = TakeErrors(device_, "The folder could not be listed");
      return false;
    }
    // Saves next before freeing each node; the list is freed node by node as it is copied.
    while (files != nullptr) {
      LIBMTP_file_t* next = files->next;
      PortableObjectInfo child;
      child.id = files->item_id;
      child.name = files->filename != nullptr ? files->filename : "";
      child.folder = files->filetype == LIBMTP_FILETYPE_FOLDER;
      child.size = child.folder ? 0 : files->filesize;
      child.modified_unix = static_cast<int64_t>(files->modificationdate);
      children.push_back(std::move(child));
      LIBMTP_destroy_file_t(files);
      files = next;
    }
    return true;
  }

 private:
  // The device was opened from an entry inside this array, so the array lives as long as the
  // device.
  RawDevices raw_;  // libmtp refers to the raw device entry while the device is open
  LIBMTP_mtpdevice_t* device_;
  std::string id_;
  std::shared_ptr<MtpDeviceLayer::OpenSessions> sessions_;
};

}  // namespace

MtpDeviceLayer::MtpDeviceLayer() : sessions_(std::make_shared<OpenSessions>()) {}

bool MtpDeviceLayer::ListDevices(std::vector<PortableDeviceInfo>& devices, std::string& error) {
  devices.clear();
  // Holds the mutex for the whole listing, so Open and device release wait until every device has
  // been probed.
  std::lock_guard lock(LibmtpMutex());
  RawDevices raw;
  int count = 0;
  if (!DetectRawDevices(raw, count, error)) {
    DebugLog("Portable devices: " + error);
    return false;
  }
  for (int n = 0; n < count; ++n) {
    LIBMTP_raw_device_t& entry = raw.get()[n];
    const std::string id = IdOf(entry);
    {
      std::lock_guard sessions_lock(sessions_->mutex);
      // An open device cannot be opened a second time, so the names read when it was opened are
      // reported instead.
      if (auto it = sessions_->open.find(id); it != sessions_->open.end()) {
        devices.push_back(it->second);
        continue;
      }
    }
    DebugLog("Open Device " + std::to_string(n));
    LIBMTP_mtpdevice_t* device = LIBMTP_Open_Raw_Device_Uncached(&entry);
    // A device that will not open is left out of the list, and the call still succeeds.
    if (device == nullptr) {
      DebugLog("无法打开设备" + std::to_string(n) + " (" + id + ")");
      continue;
    }
    devices.push_back(InfoOfOpenDevice(device, entry));
    DebugLog("关闭设备" + std::to_string(n));
    // Released at once; the session exists only to read the names.
    LIBMTP_Release_Device(device);
  }
  return true;
}

std::unique_ptr<PortableDevice> MtpDeviceLayer::Open(const std::string& id, std::string& error) {
  // Detects afresh because the device must be opened from a current raw entry found by its
  // bus:devnum id.
  std::lock_guard lock(LibmtpMutex());
  RawDevices raw;
  int count = 0;
  if (!DetectRawDevices(raw, count, error)) return nullptr;
  for (int n = 0; n < count; ++n) {
    LIBMTP_raw_device_t& entry = raw.get()[n];
    if (IdOf(entry) != id) continue;
    {
      std::lock_guard sessions_lock(sessions_->mutex);
      // The mutex is held from this check until the insert below, so two Opens of the same id
      // cannot both succeed.
      if (sessions_->open.count(id) != 0) {
        error = "The portable device " + id + " is already open";
        return nullptr;
      }
    }
    LIBMTP_mtpdevice_t* device = LIBMTP_Open_Raw_Device_Uncached(&entry);
    if (device == nullptr) {
      error = "The portable device " + id +
              " could not be opened (no permission, or another program such as the file "
              "manager is using it)";
      return nullptr;
    }
    {
      std::lock_guard sessions_lock(sessions_->mutex);
      sessions_->open[id] = InfoOfOpenDevice(device, entry);
    }
    // The raw array moves into the device, keeping the opened entry valid.
    return std::make_unique<MtpDevice>(std::move(raw), device, id, sessions_);
  }
  error = "The portable device " + id + " is not attached";
  return nullptr;
}

namespace {

std::mutex& InstalledLayerMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<PortableDeviceLayer>& InstalledLayer() {
  static std::shared_ptr<PortableDeviceLayer> layer;
  return layer;
}

}  // namespace

std::shared_ptr<PortableDeviceLayer> PortableDeviceLayerInUse() {
  std::lock_guard lock(InstalledLayerMutex());
  std::shared_ptr<PortableDeviceLayer>& layer = InstalledLayer();
  // Created on first use. Installing nullptr makes the next call create a fresh MtpDeviceLayer.
  if (layer == nullptr) layer = std::make_shared<MtpDeviceLayer>();
  return layer;
}

void InstallPortableDeviceLayer(std::shared_ptr<PortableDeviceLayer> layer) {
  std::lock_guard lock(InstalledLayerMutex());
  InstalledLayer() = std::move(layer);
}

}  // namespace quarvel
