/*
 * Turns one scan's index data into the bytes of an entry file and back, with both sides handling
 * the fields in the same fixed order. EncodeHistoryEntry writes the magic, the version and then
 * each field through the shared snapshot helpers. DecodeHistoryEntry checks the size, magic and
 * version first. It then reads the same fields through a Cursor, and writes to the caller's info
 * only once every field and the exact end have been read.
 */
#include "core/snapshot/history_entry.h"

#include <cstring>

#include "core/snapshot/snapshot_codec.h"

namespace quarvel {

using snapshot::Cursor;
using snapshot::PutBytes;
using snapshot::PutFixed;
using snapshot::PutVarint;
using snapshot::UnZigZag;
using snapshot::ZigZag;

std::string EncodeHistoryEntry(const HistoryEntryInfo& info) {
  std::string out(kHistoryEntryMagic, sizeof kHistoryEntryMagic);
  PutFixed(out, kHistoryEntryVersion, 4);
  PutBytes(out, info.source);
  PutBytes(out, info.display);
  // A signed time passes through ZigZag so that a date before 1970, a negative count, is still
  // stored as a varint of a small unsigned value.
  PutVarint(out, ZigZag(info.scanned_at_ms));
  PutVarint(out, info.size);
  PutVarint(out, info.allocated);
  PutVarint(out, info.files);
  PutVarint(out, info.folders);
  PutVarint(out, info.has_gaps ? kHistoryEntryHasGaps : 0);
  return out;
}

bool DecodeHistoryEntry(std::string_view data, HistoryEntryInfo& info, std::string& error) {
  if (data.size() > kMaxHistoryEntryBytes) {
    error = "the entry is too large";
    return false;
  }
  if (data.size() < sizeof kHistoryEntryMagic ||
      std::memcmp(data.data(), kHistoryEntryMagic, sizeof kHistoryEntryMagic) != 0) {
    error = "not a scan history entry";
    return false;
  }
  Cursor in(reinterpret_cast<const uint8_t*>(data.data()) + sizeof kHistoryEntryMagic,
            data.size() - sizeof kHistoryEntryMagic);
  uint64_t version = 0;
  if (!in.Fixed(version, 4) || version != kHistoryEntryVersion) {
    error = "unknown scan history entry version";
    return false;
  }
  // Fields are read into a local copy, so a refused entry leaves the caller's info exactly as it
  // was.
  HistoryEntryInfo read;
  std::string_view source, display;
  uint64_t when = 0, flags = 0;
  if (!in.Bytes(source) || !in.Bytes(display) || !in.Varint(when) || !in.Varint(read.size) ||
      !in.Varint(read.allocated) || !in.Varint(read.files) || !in.Varint(read.folders) ||
      !in.Varint(flags)) {
    error = "the scan history entry is cut or damaged";
    return false;
  }
  if (in.Left() != 0) {
    error = "bytes left over after the scan history entry";
    return false;
  }
  read.source = std::string(source);
  read.display = std::string(display);
  read.scanned_at_ms = UnZigZag(when);
  // Only the gap bit is kept. Any other bits set in flags are read and then dropped without error.
  read.has_gaps = (flags & kHistoryEntryHasGaps) != 0;
  info = std::move(read);
  return true;
}

}  // namespace quarvel
