// Low-level helpers for reading NTFS volumes and disk images: boot sector, partition tables
// and the run lists of $MFT. Used by the volume opener (TNTFS_FILES::CreateVolume) and by
// tests that build broken images on purpose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model/ntfs_files.h"

namespace quarvel {

// True when the sector carries the NTFS signature.
bool IsNtfsBootSector(const uint8_t* sector);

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

// How a live read names the root of a device or image: its mount point when the whole
// device is mounted, else its absolute path (with the "@N" suffix of a partition).
struct TLiveVolumeRoot {
  std::string name;
  std::string mount_point;  // empty when not mounted
};
TLiveVolumeRoot LiveVolumeRoot(const std::string& device_or_image);

// TNTFS_FILES::ReadMFTRecord's header before the record: the record number (8 bytes) and
// the record size (4 bytes).
inline constexpr size_t kMftRecordReadHeader = 12;

// Reads the bytes of MFT record recno as stored (not fixed up) through the run list of $MFT,
// piece by piece when it spans two runs. False, with the record zeroed, when a part of it
// is not covered by the runs or cannot be read (*error then holds the errno, 0 at the end of
// the device or image).
bool ReadRawMftRecord(const TNTFS_FILES& files, uint64_t recno, uint8_t* record, int* error);

// One non-resident attribute of $MFT: the VCN it starts at and its runs (first run absolute).
struct TMftRunPiece {
  uint64_t LowestVcn = 0;
  std::vector<TDATA_RUN> Runs;
};

// Appends the non-resident unnamed attributes of the given type in a fixed-up record. When
// the piece starting at VCN 0 is found, its data size is stored in data_size and its
// initialised size in valid_length (either may be nullptr).
void CollectUnnamedPieces(const uint8_t* record, uint32_t record_size, uint32_t type,
                          std::vector<TMftRunPiece>& pieces, int64_t* valid_length,
                          uint64_t* data_size = nullptr);

}  // namespace quarvel
