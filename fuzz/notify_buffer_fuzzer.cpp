// Decodes arbitrary bytes as one read of the kernel's notification queue and turns the
// events into a folder monitor's changes.
//
// Input: one byte choosing the queue (even: inotify, odd: fanotify), then the read. The seeds
// are real reads: a file removed, one renamed and a folder removed with its contents.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/sources/folder_events.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::span<const uint8_t> buffer(data + 1, size - 1);
  std::vector<quarvel::TFolderItemInfo> items;
  bool overflow = false;
  if (data[0] % 2 == 0) {
    static const std::string kFolder = "folder";
    std::vector<quarvel::TInotifyEvent> events;
    quarvel::DecodeInotifyEvents(buffer, events);
    quarvel::InotifyEventsToItems(
        events, [](int wd) { return wd % 2 == 1 ? &kFolder : nullptr; }, 1, items, overflow);
  } else {
    std::vector<quarvel::TFanotifyEvent> events;
    quarvel::DecodeFanotifyEvents(buffer, events);
    quarvel::FanotifyEventsToItems(
        events,
        [](const quarvel::TFanotifyDir& dir, std::string& path) {
          path = dir.Handle.size() % 2 == 0 ? "/root" : "/root/" + dir.Name;
          return true;
        },
        "/root", true, items, overflow);
  }
  return 0;
}
