// The portable device layer over libmtp: USB devices that speak MTP (phones, players) or PTP
// with the MTP extensions (many cameras).
//
// Cost: ListDevices asks libusb for the USB devices (a few milliseconds; libmtp also probes
// the descriptors of USB devices it does not know, which can take tens of milliseconds per
// device) and then opens an MTP session on every device found to read its names, typically
// 0.1 to 2 seconds per attached device. With no device attached it is cheap, but callers in
// a window must still run it off the user-interface thread.
//
// A device opened for a scan cannot be opened a second time; ListDevices reports such a device
// from what its open session read, so a list rebuilt during the scan still shows it.
#pragma once

#include <memory>
#include <mutex>

#include "core/sources/portable_device_layer.h"

namespace quarvel {

class MtpDeviceLayer : public PortableDeviceLayer {
 public:
  MtpDeviceLayer();
  bool ListDevices(std::vector<PortableDeviceInfo>& devices, std::string& error) override;
  std::unique_ptr<PortableDevice> Open(const std::string& id, std::string& error) override;

  struct OpenSessions;

 private:
  std::shared_ptr<OpenSessions> sessions_;
};

}  // namespace quarvel
