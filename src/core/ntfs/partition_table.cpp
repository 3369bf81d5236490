// Finding the NTFS volume inside a disk image: the whole image, or a partition of its MBR
// (primary or logical) or GPT table.
#include <algorithm>
#include <cstring>
#include <set>

#include "core/ntfs/ntfs_layout.h"
#include "core/ntfs/ntfs_volume.h"
#include "core/platform/read_at.h"

namespace quarvel {

namespace {

constexpr uint32_t kSectorBytes = 512;  // MBR and EBR offsets count 512-byte sectors
// MBR and EBR: the table of four 16-byte entries and the boot signature.
constexpr size_t kMbrTable = 446;
constexpr size_t kMbrEntryBytes = 16;
constexpr size_t kMbrEntryType = 4;
constexpr size_t kMbrEntryFirstSector = 8;
constexpr size_t kMbrSignature = 510;
constexpr uint8_t kMbrTypeProtectiveGpt = 0xEE;
// Caps how many extended boot records one chain may visit, so a long corrupt chain cannot run on
// indefinitely.
constexpr uint32_t kMaxLogicalPartitions = 128;
// GPT header and entries.
constexpr size_t kGptEntriesLba = 72;
constexpr size_t kGptEntryCount = 80;
constexpr size_t kGptEntryBytes = 84;
constexpr size_t kGptEntryFirstLba = 32;
constexpr size_t kGptTypeGuidBytes = 16;

// number is what callers pass as partition: MBR slot 1 to 4, logical partitions from 5, or GPT
// slot index plus 1. offset is in bytes from the start of the device or image.
struct PartitionEntry {
  uint32_t number;
  uint64_t offset;
};

// A short read counts as a failure, like an error.
bool ReadSector(int fd, uint64_t offset, uint8_t* sector) {
  return ReadAt(fd, offset, sector, kSectorBytes) == kSectorBytes;
}

bool HasBootSignature(const uint8_t* sector) {
  return sector[kMbrSignature] == 0x55 && sector[kMbrSignature + 1] == 0xAA;
}

// The MBR types that mark an extended partition, whose logical partitions lie in a chain of
// extended boot records.
bool IsExtendedType(uint8_t type) {
  return type == 0x05 || type == 0x0F || type == 0x85;
}

// Follows the chain of extended boot records; logical partitions are numbered from 5.
void ReadMbrLogicalPartitions(int fd, uint64_t extended_start, std::vector<PartitionEntry>& out) {
  uint8_t ebr[kSectorBytes];
  uint64_t next = extended_start;
  uint32_t number = 5;
  std::set<uint64_t> seen;
  // The seen set ends the walk when a link points back to an EBR already read; with the cap, at
  // most 128 EBRs are read.
  while (seen.insert(next).second && seen.size() <= kMaxLogicalPartitions) {
    // An unreadable or unsigned EBR ends the chain, keeping the partitions already found.
    if (!ReadSector(fd, next * kSectorBytes, ebr) || !HasBootSignature(ebr)) return;
    const uint8_t* logical = ebr + kMbrTable;
    const uint32_t logical_start = LoadU32(logical + kMbrEntryFirstSector);
    // The first entry is relative to this EBR: with the EBR at sector 2048 and a start of 63, the
    // partition begins at byte (2048 + 63) * 512.
    if (logical[kMbrEntryType] != 0 && logical_start != 0) {
      out.push_back({number++, (next + logical_start) * kSectorBytes});
    }
    const uint8_t* link = ebr + kMbrTable + kMbrEntryBytes;
    const uint32_t link_start = LoadU32(link + kMbrEntryFirstSector);
    if (link[kMbrEntryType] == 0 || link_start == 0) return;
    // Links are relative to the extended partition's start, not to the current EBR.
    next = extended_start + link_start;
  }
}

// Looks for the header at LBA 1 for 512-byte sectors, then for 4096-byte sectors. It returns false
// when no header is found or its entry table cannot be read, and the caller then falls back to the
// MBR.
bool ReadGptPartitions(int fd, std::vector<PartitionEntry>& out) {
  for (uint32_t sector_size : {512u, 4096u}) {
    uint8_t header[kSectorBytes];
    if (!ReadSector(fd, sector_size, header)) continue;
    if (std::memcmp(header, "EFI PART", 8) != 0) continue;
    const uint64_t entries_lba = LoadU64(header + kGptEntriesLba);
    const uint32_t count = LoadU32(header + kGptEntryCount);
    const uint32_t entry_size = LoadU32(header + kGptEntryBytes);
    // Bounds the table allocation to at most 1024 * 4096 bytes.
    if (count == 0 || count > 1024 || entry_size < 128 || entry_size > 4096) return false;
    std::vector<uint8_t> table(static_cast<size_t>(count) * entry_size);
    if (ReadAt(fd, entries_lba * sector_size, table.data(), table.size()) != table.size()) {
      return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* entry = table.data() + static_cast<size_t>(i) * entry_size;
      bool unused = std::all_of(entry, entry + kGptTypeGuidBytes, [](uint8_t b) { return b == 0; });
      // An all-zero type GUID marks an unused slot; numbering follows the slot, so gaps keep later
      // numbers stable.
      if (!unused) out.push_back({i + 1, LoadU64(entry + kGptEntryFirstLba) * sector_size});
    }
    return true;
  }
  return false;
}

std::vector<PartitionEntry> ReadPartitionTable(int fd, const uint8_t* sector0) {
  std::vector<PartitionEntry> parts;
  if (!HasBootSignature(sector0)) return parts;
  bool protective = false;
  for (uint32_t i = 0; i < 4; ++i) {
    if (sector0[kMbrTable + kMbrEntryBytes * i + kMbrEntryType] == kMbrTypeProtectiveGpt) {
      protective = true;
    }
  }
  // When GPT reading fails, the MBR slots are read as ordinary entries, including the protective
  // one.
  if (protective && ReadGptPartitions(fd, parts)) return parts;
  for (uint32_t i = 0; i < 4; ++i) {
    const uint8_t* entry = sector0 + kMbrTable + kMbrEntryBytes * i;
    const uint8_t type = entry[kMbrEntryType];
    const uint64_t start = LoadU32(entry + kMbrEntryFirstSector);
    if (type == 0 || start == 0) continue;
    if (IsExtendedType(type)) {
      ReadMbrLogicalPartitions(fd, start, parts);
    } else {
      parts.push_back({i + 1, start * kSectorBytes});
    }
  }
  return parts;
}

}  // namespace

std::optional<uint64_t> FindNtfsVolumeOffset(int fd, uint32_t partition, std::string& reason) {
  uint8_t sector[kSectorBytes];
  if (!ReadSector(fd, 0, sector)) {
    reason = "cannot read the first sector";
    return std::nullopt;
  }
  // Partition 0 prefers a whole-device NTFS volume over any partition.
  if (partition == 0 && IsNtfsBootSector(sector)) return 0;
  std::vector<PartitionEntry> parts = ReadPartitionTable(fd, sector);
  for (const PartitionEntry& part : parts) {
    if (partition != 0 && part.number != partition) continue;
    uint8_t boot[kSectorBytes];
    // A partition whose boot sector cannot be read or is not NTFS is skipped when searching for
    // the first one.
    if (ReadSector(fd, part.offset, boot) && IsNtfsBootSector(boot)) return part.offset;
    if (partition != 0) {
      reason = "partition " + std::to_string(partition) + " is not an NTFS volume";
      return std::nullopt;
    }
  }
  reason = partition != 0 ? "no partition " + std::to_string(partition) : "not an NTFS volume";
  return std::nullopt;
}

}  // namespace quarvel
