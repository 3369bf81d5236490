// Low-level helpers for reading NTFS volumes and disk images: boot sector, partition tables,
// the update-sequence fixup and the run lists of $MFT. Used by the volume opener
// (TNTFS_FILES::CreateVolume) and by tests that build broken images on purpose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model/ntfs_files.h"

namespace quarvel {

// Little-endian integer reads from a byte buffer (no alignment needed).
inline uint16_t LoadU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t LoadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t LoadU64(const uint8_t* p) {
  return static_cast<uint64_t>(LoadU32(p)) | (static_cast<uint64_t>(LoadU32(p + 4)) << 32);
}

// Fills the volume parameters from a 512-byte NTFS boot sector. False (with a reason) when
// the sector is not an NTFS boot sector or its geometry is impossible.
bool ParseNtfsBootSector(const uint8_t* sector, TNTFS_VOLUME_DATA_BUFFER& volume,
                         std::string& reason);

// True for the record sizes NTFS can have (a power of two from 256 to 64 KiB).
bool ValidRecordSize(uint64_t bytes);

// Where the NTFS file system of an image or device starts. partition 0 = the whole device
// when it holds NTFS itself, else the first NTFS partition of its MBR or GPT table;
// partition N >= 1 = entry N of the table (MBR logical partitions are numbered from 5).
// nullopt with a reason when there is no such NTFS volume.
std::optional<uint64_t> FindNtfsVolumeOffset(int fd, uint32_t partition, std::string& reason);

// Applies the update-sequence fixup of one record in place. With verify, a sector end that
// does not hold the update sequence number makes the result false (a torn record).
bool ApplyUpdateSequence(uint8_t* record, uint32_t record_size, bool verify);

// One $DATA attribute of $MFT: the VCN it starts at and its runs (first run absolute).
struct TMftRunPiece {
  uint64_t LowestVcn = 0;
  std::vector<TDATA_RUN> Runs;
};

// Appends the non-resident unnamed $DATA attributes of a fixed-up record. When the piece
// starting at VCN 0 is found, its initialised size is stored in valid_length.
void CollectUnnamedDataPieces(const uint8_t* record, uint32_t record_size,
                              std::vector<TMftRunPiece>& pieces, int64_t* valid_length);

}  // namespace quarvel
