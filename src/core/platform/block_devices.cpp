#include "core/platform/block_devices.h"

#include <blkid/blkid.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>

namespace quarvel {

namespace {

std::string FirstLineOf(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

std::string ProbeValue(blkid_probe probe, const char* name) {
  const char* value = nullptr;
  size_t length = 0;
  if (blkid_probe_lookup_value(probe, name, &value, &length) != 0 || value == nullptr) return {};
  return std::string(value);
}

// Undoes udev's encoding of values: a backslash, "x" and two hex digits stand for one byte.
std::string DecodeUdevText(const std::string& text) {
  auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && hex(text[i + 2]) &&
        hex(text[i + 3])) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16)));
      i += 3;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

bool ProbeFileSystem(const std::string& path, BlockDevice& device) {
  // O_NONBLOCK: an optical drive without a medium answers at once instead of spinning up.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  std::unique_ptr<blkid_struct_probe, decltype(&blkid_free_probe)> probe(blkid_new_probe(),
                                                                         &blkid_free_probe);
  bool found = false;
  if (probe && blkid_probe_set_device(probe.get(), fd, 0, 0) == 0) {
    blkid_probe_enable_superblocks(probe.get(), 1);
    blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_TYPE | BLKID_SUBLKS_LABEL);
    blkid_probe_enable_partitions(probe.get(), 0);
    // 0: one file system found; 1: nothing; -2: several signatures disagree (left alone,
    // as mount would refuse to guess too).
    if (blkid_do_safeprobe(probe.get()) == 0) {
      device.fs_type = ProbeValue(probe.get(), "TYPE");
      device.label = ProbeValue(probe.get(), "LABEL");
      found = !device.fs_type.empty();
    }
  }
  probe.reset();
  ::close(fd);
  return found;
}

bool ReadUdevFileSystem(const std::string& udev_data, BlockDevice& device) {
  std::ifstream in(udev_data + "/b" + std::to_string(device.dev_major) + ":" +
                   std::to_string(device.dev_minor));
  std::string line;
  std::string type;
  std::string label;
  std::string label_encoded;
  auto value_of = [&line](std::string_view key, std::string& value) {
    if (line.compare(0, key.size(), key) == 0) value = line.substr(key.size());
  };
  while (std::getline(in, line)) {
    value_of("E:ID_FS_TYPE=", type);
    value_of("E:ID_FS_LABEL=", label);
    value_of("E:ID_FS_LABEL_ENC=", label_encoded);
  }
  // Only file systems: udev records partition tables, RAID members and swap the same way.
  if (type.empty() || type == "swap" || type.find("_member") != std::string::npos) return false;
  device.fs_type = type;
  // The encoded label keeps blanks and other bytes (as \x20) that the plain one replaces.
  device.label = label_encoded.empty() ? label : DecodeUdevText(label_encoded);
  return true;
}

std::vector<BlockDevice> ProbeBlockDevices(const std::string& udev_data) {
  namespace fs = std::filesystem;
  std::vector<BlockDevice> devices;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/sys/class/block", error)) {
    const fs::path sys = entry.path();
    // The size in 512-byte sectors; 0 for a loop device without a file or an empty drive.
    if (FirstLineOf(sys / "size") == "0") continue;
    BlockDevice device;
    device.path = "/dev/" + sys.filename().string();
    const std::string numbers = FirstLineOf(sys / "dev");  // "major:minor"
    if (std::sscanf(numbers.c_str(), "%u:%u", &device.dev_major, &device.dev_minor) != 2) continue;
    if (ProbeFileSystem(device.path, device)) {
      devices.push_back(std::move(device));
    } else if (IsAccessDenied(device.path) && ReadUdevFileSystem(udev_data, device)) {
      device.readable = false;
      devices.push_back(std::move(device));
    }
  }
  std::sort(devices.begin(), devices.end(),
            [](const BlockDevice& a, const BlockDevice& b) { return a.path < b.path; });
  return devices;
}

bool IsAccessDenied(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    ::close(fd);
    return false;
  }
  return errno == EACCES || errno == EPERM;
}

bool IsReadableNtfsDevice(const std::string& path) {
  BlockDevice device;
  return ProbeFileSystem(path, device) && device.fs_type == "ntfs";
}

}  // namespace quarvel
