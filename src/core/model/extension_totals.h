// The statistics key of a file name and the totals kept per key: shared by the file types
// statistics of a result and the running totals a scan's previews carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/model/record_name.h"

namespace quarvel {

struct TExtTotals {
  uint64_t Size = 0;   // sum of FileSize
  uint64_t Alloc = 0;  // sum of AllocSize of files without DoNotCountFlag
  int64_t Count = 0;   // number of files
};

// Extensions longer than this (dot included) count as no extension.
inline constexpr size_t kMaxExtensionLength = 15;

// The statistics key of a file name: its extension from the last "." on, lower-cased, or
// empty when the name has no "." or the extension is longer than 15 units.
std::u16string ExtensionKey(std::u16string_view name);
// The same key written into `buffer`, which must hold kMaxExtensionLength units; returns it.
std::u16string_view ExtensionKey(std::u16string_view name, char16_t* buffer);
// The same for a record's name, either storage.
std::u16string ExtensionKey(RecordName name);
std::u16string_view ExtensionKey(RecordName name, char16_t* buffer);

}  // namespace quarvel
