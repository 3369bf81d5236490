// Feeds arbitrary bytes to the reader of scan history entries: it must never crash, hang or
// leak, a refusal must say why, and what it accepts must read back the same once written again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/snapshot/history_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  quarvel::HistoryEntryInfo info;
  std::string error;
  if (!quarvel::DecodeHistoryEntry(bytes, info, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  quarvel::HistoryEntryInfo again;
  if (!quarvel::DecodeHistoryEntry(quarvel::EncodeHistoryEntry(info), again, error) ||
      !(again == info)) {
    std::abort();
  }
  return 0;
}
