// The two ways TFolderMon watches a folder, behind one small interface the worker drives.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/sources/folder_monitor.h"

namespace quarvel {

class TFolderMon::Backend {
 public:
  virtual ~Backend() = default;
  // The descriptor the worker polls for readability.
  virtual int Fd() const = 0;
  // Runs on the worker before it waits: sets up what takes long (inotify's watch per
  // folder), giving up when stop_requested() says so (then false). watched and wanted count
  // the folders covered and those that should have been.
  virtual bool Prepare(const std::function<bool()>& stop_requested, size_t& watched,
                       size_t& wanted) = 0;
  // Reads everything queued and appends the changes. False when the descriptor failed.
  virtual bool ReadEvents(std::vector<TFolderItemInfo>& items, bool& overflow) = 0;
};

// Reads a non-blocking notification descriptor until it has nothing more queued, handing the
// bytes of each read to `decode`. False when a read failed for another reason than that.
bool DrainNotifications(int fd, std::vector<uint64_t>& buffer,
                        const std::function<void(std::span<const uint8_t>)>& decode);

// Each throws std::runtime_error with the system's reason when it cannot be set up.
std::unique_ptr<TFolderMon::Backend> MakeInotifyBackend(const std::string& folder,
                                                        std::vector<std::string> folders,
                                                        size_t budget, bool cross_file_systems,
                                                        bool subfolders);
std::unique_ptr<TFolderMon::Backend> MakeFanotifyBackend(const std::string& folder,
                                                         bool subfolders);

}  // namespace quarvel
