// The index entry of one scan in the scan history: a small file beside the scan's snapshot
// that says what the list of stored scans shows (source, date, totals) without decoding the
// snapshot itself.
//
// Layout (the encodings of snapshot_format.h):
//   magic        8 bytes: 'Q' 'V' 'H' 'I' 'S' 'T' 0x0D 0x0A
//   version      u32, kHistoryEntryVersion; a reader refuses any other
//   source       bytes: the source as the scan named it (folder path bytes, device)
//   display      bytes: the source as the window showed it
//   scanned at   svarint: milliseconds since 1970-01-01 UTC
//   size         varint: total size of the files
//   allocated    varint: bytes allocated on disk
//   files        varint
//   folders      varint
//   flags        varint: bit 0 the scan could not read everything (its totals are lower bounds)
//   Nothing may follow. An entry file is at most kMaxHistoryEntryBytes long.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarvel {

inline constexpr char kHistoryEntryMagic[8] = {'Q', 'V', 'H', 'I', 'S', 'T', '\r', '\n'};
inline constexpr uint32_t kHistoryEntryVersion = 1;
inline constexpr size_t kMaxHistoryEntryBytes = 1 << 16;
inline constexpr uint64_t kHistoryEntryHasGaps = 1;

// What the index keeps of one stored scan.
struct HistoryEntryInfo {
  std::string source;
  std::string display;
  int64_t scanned_at_ms = 0;
  uint64_t size = 0;
  uint64_t allocated = 0;
  uint64_t files = 0;
  uint64_t folders = 0;
  bool has_gaps = false;

  bool operator==(const HistoryEntryInfo&) const = default;
};

std::string EncodeHistoryEntry(const HistoryEntryInfo& info);

// Reads an entry file's bytes. They are untrusted: every length is checked against what is
// left, and anything but exactly one entry (a cut, a wrong magic or version, bytes left over,
// a file above kMaxHistoryEntryBytes) is refused with a reason.
bool DecodeHistoryEntry(std::string_view data, HistoryEntryInfo& info, std::string& error);

}  // namespace quarvel
