// Checking, right before a file operation acts on an item, that the item is still the one
// the scan saw: the user chose what the scan showed, and nothing else may be removed in its
// place.
#pragma once

#include <cstdint>
#include <string>

#include "core/platform/date_time.h"

namespace quarvel {

// What the scan knows of an item.
struct ScannedItem {
  bool is_folder = false;
  uint64_t size = 0;         // files and links: their size
  TDateTime modified = 0.0;  // files and links: their modification time (UTC); 0: unknown
};

struct ItemCheck {
  enum class Status {
    kUnchanged,
    kGone,     // nothing is at the path any more
    kChanged,  // something else is there now: another type, size or modification time
    kUnknown,  // the item could not be looked at; `error` is errno
  };
  Status status = Status::kUnknown;
  int error = 0;
};

// Compares the item at `path` (exact bytes; not followed when it is a link) with what the
// scan saw. A folder is compared by its type only: its own modification time changes
// whenever anything inside it is added or removed, this program's earlier removals
// included. Times are equal when they differ by less than a second, the precision of the
// coarsest source a scan reads (file lists).
ItemCheck CheckItemUnchanged(const std::string& path, const ScannedItem& scanned);

}  // namespace quarvel
