// The NTFS boot sector: the volume geometry the MFT is read with.
#include <bit>
#include <cstring>

#include "core/ntfs/ntfs_layout.h"
#include "core/ntfs/ntfs_volume.h"

namespace quarvel {

// Only the eight-byte OEM ID field is compared; no other field of the sector is checked here.
bool IsNtfsBootSector(const uint8_t* sector) {
  return std::memcmp(sector + kBootOemId, "NTFS    ", 8) == 0;
}

// Accepts 256 to 65536 bytes in powers of two; zero fails has_single_bit.
bool ValidRecordSize(uint64_t bytes) {
  return bytes >= 256 && bytes <= 65536 && std::has_single_bit(bytes);
}

bool ParseNtfsBootSector(const uint8_t* sector, TNTFS_VOLUME_DATA_BUFFER& volume,
                         std::string& reason) {
  // Set before every check, so each false return carries a reason.
  reason = "not an NTFS volume";
  if (!IsNtfsBootSector(sector)) return false;
  uint32_t bytes_per_sector = LoadU16(sector + kBootBytesPerSector);
  uint8_t spc_code = sector[kBootSectorsPerCluster];
  // Codes above 0x80 give the cluster size as a power of two (large clusters).
  uint32_t sectors_per_cluster = spc_code <= 0x80 ? spc_code : 0;
  // Codes above 0x80 are read as 2^(256 - code) sectors, and only exponents up to 16 are accepted.
  // For example, 0xF4 gives 4096 sectors. Any other code leaves 0, which is rejected below.
  if (spc_code > 0x80 && 256 - spc_code <= 16) sectors_per_cluster = 1u << (256 - spc_code);
  if (bytes_per_sector < 256 || bytes_per_sector > 4096 || !std::has_single_bit(bytes_per_sector) ||
      sectors_per_cluster == 0 || !std::has_single_bit(sectors_per_cluster)) {
    reason = "invalid NTFS boot sector geometry";
    return false;
  }
  uint64_t bytes_per_cluster = uint64_t{bytes_per_sector} * sectors_per_cluster;
  // A positive byte multiplies the cluster size. A negative byte n gives 2^-n bytes, so 0xF6 (-10)
  // gives 1024. A value of 0 gives 1 byte and very large exponents give 0, and both then fail
  // ValidRecordSize.
  auto clusters_per_record = static_cast<int8_t>(sector[kBootClustersPerRecord]);
  uint64_t record_size =
      clusters_per_record > 0
          ? bytes_per_cluster * static_cast<uint64_t>(clusters_per_record)
          : (-clusters_per_record < 31 ? uint64_t{1} << -clusters_per_record : 0);
  uint64_t total_sectors = LoadU64(sector + kBootTotalSectors);
  uint64_t total_clusters = total_sectors / sectors_per_cluster;
  uint64_t mft_lcn = LoadU64(sector + kBootMftLcn);
  // Sizes and positions on the volume are signed 64-bit byte counts.
  const bool size_fits = total_sectors <= uint64_t{INT64_MAX} / bytes_per_sector;
  // The cluster-size cap keeps it within the uint32 BytesPerCluster field, and the MFT must start
  // inside the volume.
  if (bytes_per_cluster > (1u << 31) || !ValidRecordSize(record_size) || !size_fits ||
      total_clusters == 0 || mft_lcn >= total_clusters) {
    reason = "invalid NTFS boot sector geometry";
    return false;
  }
  // Fields the boot sector does not supply stay zero.
  volume = TNTFS_VOLUME_DATA_BUFFER{};
  volume.VolumeSerialNumber = static_cast<int64_t>(LoadU64(sector + kBootSerialNumber));
  volume.NumberSectors = static_cast<int64_t>(total_sectors);
  volume.TotalClusters = static_cast<int64_t>(total_clusters);
  volume.BytesPerSector = bytes_per_sector;
  volume.BytesPerCluster = static_cast<uint32_t>(bytes_per_cluster);
  volume.BytesPerFileRecordSegment = static_cast<uint32_t>(record_size);
  // This is 0 when a record is smaller than a cluster, e.g. 1024 / 4096.
  volume.ClustersPerFileRecordSegment = static_cast<uint32_t>(record_size / bytes_per_cluster);
  volume.MftStartLcn = static_cast<int64_t>(mft_lcn);
  volume.Mft2StartLcn = static_cast<int64_t>(LoadU64(sector + kBootMftMirrorLcn));
  return true;
}

}  // namespace quarvel
