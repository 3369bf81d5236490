// Opening a live NTFS volume (a block device or an image file) and locating its MFT.
#include "core/engine/ntfs_volume.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "core/app/debug_log.h"
#include "core/engine/name_fold.h"
#include "core/engine/ntfs_decode.h"
#include "core/platform/fs_names.h"

namespace quarvel {

namespace {

// Holds 65536 two-byte entries, one per UTF-16 code unit; at most this many bytes of $UpCase are
// read into the name folding table.
constexpr size_t kUpcaseBytes = 131072;
// $Bitmap is read for the free-cluster count up to this size (volumes up to 512 GiB with
// 4 KiB clusters); larger bitmaps cost more time than the figure is worth.
constexpr uint64_t kMaxBitmapBytes = 16u << 20;

// Only the OEM ID at offset 3 is checked: "NTFS" padded with four blanks to 8 bytes. The geometry
// is checked later, by ParseNtfsBootSector.
bool IsNtfsBootSector(const uint8_t* sector) {
  return std::memcmp(sector + 3, "NTFS    ", 8) == 0;
}

// Loops over pread, which leaves the descriptor's file offset alone. It retries on EINTR and keeps
// reading after short reads. It returns false on an error, or when the end of the file comes
// before length bytes are filled.
bool ReadExact(int fd, uint64_t position, uint8_t* buffer, size_t length) {
  size_t done = 0;
  while (done < length) {
    ssize_t got = ::pread(fd, buffer + done, length - done, static_cast<off_t>(position + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

// number is the N of an "@N" suffix: MBR slots 1 to 4, logical partitions from 5, GPT slot index
// plus one. offset is in bytes from the start of the device or image.
struct PartitionEntry {
  uint32_t number;
  uint64_t offset;
};

// Follows the chain of extended boot records. In each one, the first entry is a logical partition
// whose start is relative to that record, and the second entry links to the next record relative
// to extended_start. Example: extended_start 2048 and a first entry starting at 63 give offset
// (2048+63)*512. A link of 100000 moves the walk to sector 102048.
void ReadMbrLogicalPartitions(int fd, uint64_t extended_start, std::vector<PartitionEntry>& out) {
  uint8_t ebr[512];
  uint64_t next = extended_start;
  uint32_t number = 5;
  std::set<uint64_t> seen;
  // insert fails on a sector already visited, so a looping chain ends, and at most 128 records are
  // read.
  while (seen.insert(next).second && seen.size() <= 128) {
    // Sector numbers are taken as 512-byte units here. A record without the 0x55 0xAA signature
    // ends the chain.
    if (!ReadExact(fd, next * 512, ebr, sizeof ebr) || ebr[510] != 0x55 || ebr[511] != 0xAA) return;
    const uint8_t* logical = ebr + 446;
    // A zero type or start marks an empty entry. It is skipped without using up a number.
    if (logical[4] != 0 && LoadU32(logical + 8) != 0) {
      out.push_back({number++, (next + LoadU32(logical + 8)) * 512});
    }
    const uint8_t* link = ebr + 446 + 16;
    // A link entry with zero type or zero start ends the chain.
    if (link[4] == 0 || LoadU32(link + 8) == 0) return;
    next = extended_start + LoadU32(link + 8);
  }
}

// Looks for the GPT header at LBA 1, first for 512-byte and then for 4096-byte sectors. The size
// that finds it scales every LBA. The header gives the entry table LBA (72), the entry count (80)
// and the entry size (84). Each entry gives its start LBA at 32. Example: an entry starting at LBA
// 2048 on 4096-byte sectors lies at byte 8 MiB.
bool ReadGptPartitions(int fd, std::vector<PartitionEntry>& out) {
  for (uint32_t sector_size : {512u, 4096u}) {
    uint8_t header[512];
    if (!ReadExact(fd, sector_size, header, sizeof header)) continue;
    if (std::memcmp(header, "EFI PART", 8) != 0) continue;
    uint64_t entries_lba = LoadU64(header + 72);
    uint32_t count = LoadU32(header + 80);
    uint32_t entry_size = LoadU32(header + 84);
    // A header that is found but has out-of-range figures gives false without trying the other
    // sector size. The limits keep the table at most 1024*4096 bytes, which is 4 MiB.
    if (count == 0 || count > 1024 || entry_size < 128 || entry_size > 4096) return false;
    std::vector<uint8_t> table(static_cast<size_t>(count) * entry_size);
    if (!ReadExact(fd, entries_lba * sector_size, table.data(), table.size())) return false;
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* entry = table.data() + static_cast<size_t>(i) * entry_size;
      // An all-zero type GUID (the first 16 bytes) marks an unused slot.
      bool unused = std::all_of(entry, entry + 16, [](uint8_t b) { return b == 0; });
      // Numbers follow the slot index, so unused slots leave gaps, and "@N" keeps pointing at the
      // same slot.
      if (!unused) out.push_back({i + 1, LoadU64(entry + 32) * sector_size});
    }
    return true;
  }
  return false;
}

// Needs the MBR signature, or it returns no partitions. A protective entry (type 0xEE) tries GPT
// first. If the GPT header cannot be used, the four MBR slots are read as usual.
std::vector<PartitionEntry> ReadPartitionTable(int fd, const uint8_t* sector0) {
  std::vector<PartitionEntry> parts;
  if (sector0[510] != 0x55 || sector0[511] != 0xAA) return parts;
  bool protective = false;
  for (uint32_t i = 0; i < 4; ++i) {
    if (sector0[446 + 16 * i + 4] == 0xEE) protective = true;
  }
  if (protective && ReadGptPartitions(fd, parts)) return parts;
  for (uint32_t i = 0; i < 4; ++i) {
    const uint8_t* entry = sector0 + 446 + 16 * i;
    uint8_t type = entry[4];
    uint64_t start = LoadU32(entry + 8);
    if (type == 0 || start == 0) continue;
    // Types 0x05, 0x0F and 0x85 are extended containers. Their chain adds logical partitions, and
    // the container itself is not listed.
    if (type == 0x05 || type == 0x0F || type == 0x85) {
      ReadMbrLogicalPartitions(fd, start, parts);
    } else {
      parts.push_back({i + 1, start * 512});
    }
  }
  return parts;
}

// Undoes the octal escapes (\040 for a blank ...) of /proc/self/mountinfo fields.
std::string UnescapeMountField(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '7') {
      out.push_back(static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8)));
      i += 3;
    } else {
      out.push_back(field[i]);
    }
  }
  return out;
}

// The mount point of the file system held by the device or image, or empty when it is not
// mounted. Kernel drivers are found by device number, FUSE mounts by their source path.
std::string FindMountPoint(const std::string& absolute_path, const struct stat& info) {
  std::ifstream mountinfo("/proc/self/mountinfo");
  std::string line;
  std::error_code ec;
  while (std::getline(mountinfo, line)) {
    std::istringstream fields(line);
    std::string id, parent, devnum, root, mount_point, word;
    fields >> id >> parent >> devnum >> root >> mount_point;
    // Skips the optional fields, however many there are, up to the "-" separator.
    while (fields >> word && word != "-") {
    }
    std::string fstype, source;
    fields >> fstype >> source;
    source = UnescapeMountField(source);
    bool same = false;
    if (S_ISBLK(info.st_mode)) {
      unsigned major_no = 0, minor_no = 0;
      if (std::sscanf(devnum.c_str(), "%u:%u", &major_no, &minor_no) == 2) {
        same = makedev(major_no, minor_no) == info.st_rdev;
      }
    }
    if (!same && !source.empty() && source[0] == '/') {
      same = std::filesystem::weakly_canonical(source, ec) == absolute_path;
    }
    if (same && root == "/") return UnescapeMountField(mount_point);
  }
  return {};
}

// Block devices are sized by BLKGETSIZE64, with 0 when the ioctl fails, which the caller treats as
// unknown. Image files use st_size.
uint64_t DeviceSize(int fd, const struct stat& info) {
  if (S_ISBLK(info.st_mode)) {
    uint64_t bytes = 0;
    if (::ioctl(fd, BLKGETSIZE64, &bytes) == 0) return bytes;
    return 0;
  }
  return static_cast<uint64_t>(info.st_size);
}

// Splits "image.raw@N" into the path and partition N, unless the whole text names a file.
void SplitPartitionSuffix(const std::string& text, std::string& path, uint32_t& partition) {
  path = text;
  partition = 0;
  size_t at = text.rfind('@');
  // at + 1 >= size catches an empty suffix, and at + 4 < size catches more than three digits.
  if (at == std::string::npos || at + 1 >= text.size() || at + 4 < text.size()) return;
  if (!std::all_of(text.begin() + static_cast<ptrdiff_t>(at) + 1, text.end(),
                   [](char c) { return c >= '0' && c <= '9'; })) {
    return;
  }
  struct stat info {};
  // If a file with the full name exists, that file is opened and no partition is split off.
  if (::stat(text.c_str(), &info) == 0) return;
  path = text.substr(0, at);
  partition = static_cast<uint32_t>(std::stoul(text.substr(at + 1)));
}

// Logs the reason, then throws it to the caller of CreateVolume.
[[noreturn]] void ThrowVolumeData(const std::string& source, const std::string& reason) {
  DebugLog("Could not get volume data for " + source + ", error: " + reason);
  throw std::runtime_error("Could not get volume data for " + source + ", Error: " + reason);
}

// Decodes NTFS mapping pairs. The header's low nibble is the byte count of the length and its high
// nibble that of the offset, both little-endian. The first run's offset is absolute and later ones
// are relative (IsOffset). An offset size of 0 leaves offset 0, a sparse run. Example: header 0x21
// with bytes 0x18 0x34 0x56 gives 24 clusters at offset 0x5634.
void DecodeRuns(const uint8_t* record, size_t start, size_t end, std::vector<TDATA_RUN>& runs) {
  size_t p = start;
  bool first = true;
  while (p < end) {
    uint8_t header = record[p];
    uint32_t length_size = header & 0x0F;
    uint32_t offset_size = header >> 4;
    // A zero header is the end marker. Bad sizes, or a pair running past end, also stop decoding
    // and keep the runs decoded so far.
    if (header == 0 || length_size == 0 || length_size > 8 || offset_size > 8 ||
        p + 1 + length_size + offset_size > end) {
      break;
    }
    uint64_t length = 0;
    for (uint32_t k = 0; k < length_size; ++k) {
      length |= static_cast<uint64_t>(record[p + 1 + k]) << (8 * k);
    }
    uint64_t offset = 0;
    for (uint32_t k = 0; k < offset_size; ++k) {
      offset |= static_cast<uint64_t>(record[p + 1 + length_size + k]) << (8 * k);
    }
    // Looks at the last offset byte. If its top bit is set, the upper bytes are filled with ones,
    // so a 1-byte 0xF0 becomes -16.
    if (offset_size > 0 && offset_size < 8 && (record[p + length_size + offset_size] & 0x80)) {
      offset |= ~uint64_t{0} << (8 * offset_size);
    }
    runs.push_back({length, static_cast<int64_t>(offset), !first});
    first = false;
    p += 1 + length_size + offset_size;
  }
}

}  // namespace

// Accepts powers of two from 256 to 65536 bytes.
bool ValidRecordSize(uint64_t bytes) {
  return bytes >= 256 && bytes <= 65536 && std::has_single_bit(bytes);
}

// reason is set before the first check, so every false return carries one. BPB fields used: bytes
// per sector at 0x0B, sectors per cluster at 0x0D, total sectors at 0x28, MFT LCN at 0x30, mirror
// LCN at 0x38, serial at 0x48.
bool ParseNtfsBootSector(const uint8_t* sector, TNTFS_VOLUME_DATA_BUFFER& volume,
                         std::string& reason) {
  reason = "not an NTFS volume";
  if (!IsNtfsBootSector(sector)) return false;
  uint32_t bytes_per_sector = LoadU16(sector + 0x0B);
  uint8_t spc_code = sector[0x0D];
  // Codes up to 0x80 are the count itself. Codes above 0x80 mean 2^(256-code), limited to 2^16, so
  // 0xF4 gives 4096 sectors.
  uint32_t sectors_per_cluster = spc_code <= 0x80 ? spc_code : 0;
  if (spc_code > 0x80 && 256 - spc_code <= 16) sectors_per_cluster = 1u << (256 - spc_code);
  if (bytes_per_sector < 256 || bytes_per_sector > 4096 || !std::has_single_bit(bytes_per_sector) ||
      sectors_per_cluster == 0 || !std::has_single_bit(sectors_per_cluster)) {
    reason = "invalid NTFS boot sector geometry";
    return false;
  }
  uint64_t bytes_per_cluster = uint64_t{bytes_per_sector} * sectors_per_cluster;
  auto clusters_per_record = static_cast<int8_t>(sector[0x40]);
  // A positive value counts clusters. A negative one means 2^-n bytes: 0xF6 is -10, which gives
  // 1024. A value of 0 gives 1 byte, and ValidRecordSize rejects it.
  uint64_t record_size =
      clusters_per_record > 0
          ? bytes_per_cluster * static_cast<uint64_t>(clusters_per_record)
          : (-clusters_per_record < 31 ? uint64_t{1} << -clusters_per_record : 0);
  uint64_t total_sectors = LoadU64(sector + 0x28);
  // A trailing partial cluster is dropped.
  uint64_t total_clusters = total_sectors / sectors_per_cluster;
  uint64_t mft_lcn = LoadU64(sector + 0x30);
  // Sizes and positions on the volume are signed 64-bit byte counts.
  const bool size_fits = total_sectors <= uint64_t{INT64_MAX} / bytes_per_sector;
  // A cluster size of at most 2^31 fits the uint32 field. The MFT start must lie inside the
  // volume.
  if (bytes_per_cluster > (1u << 31) || !ValidRecordSize(record_size) || !size_fits ||
      total_clusters == 0 || mft_lcn >= total_clusters) {
    reason = "invalid NTFS boot sector geometry";
    return false;
  }
  // Starting from an empty buffer leaves every field not set here at zero, FreeClusters and
  // MftValidDataLength among them.
  volume = TNTFS_VOLUME_DATA_BUFFER{};
  volume.VolumeSerialNumber = static_cast<int64_t>(LoadU64(sector + 0x48));
  volume.NumberSectors = static_cast<int64_t>(total_sectors);
  volume.TotalClusters = static_cast<int64_t>(total_clusters);
  volume.BytesPerSector = bytes_per_sector;
  volume.BytesPerCluster = static_cast<uint32_t>(bytes_per_cluster);
  volume.BytesPerFileRecordSegment = static_cast<uint32_t>(record_size);
  // This is 0 when records are smaller than clusters: 1024-byte records with 4096-byte clusters
  // give 0.
  volume.ClustersPerFileRecordSegment = static_cast<uint32_t>(record_size / bytes_per_cluster);
  volume.MftStartLcn = static_cast<int64_t>(mft_lcn);
  volume.Mft2StartLcn = static_cast<int64_t>(LoadU64(sector + 0x38));
  return true;
}

// Returns the byte offset of the NTFS boot sector. Partition 0 accepts sector 0 itself, or else
// the first partition that holds NTFS. A chosen partition is judged by its own entry only.
std::optional<uint64_t> FindNtfsVolumeOffset(int fd, uint32_t partition, std::string& reason) {
  uint8_t sector[512];
  if (!ReadExact(fd, 0, sector, sizeof sector)) {
    reason = "cannot read the first sector";
    return std::nullopt;
  }
  if (partition == 0 && IsNtfsBootSector(sector)) return 0;
  std::vector<PartitionEntry> parts = ReadPartitionTable(fd, sector);
  for (const PartitionEntry& part : parts) {
    if (partition != 0 && part.number != partition) continue;
    uint8_t boot[512];
    if (ReadExact(fd, part.offset, boot, sizeof boot) && IsNtfsBootSector(boot)) return part.offset;
    // With a chosen partition, the first entry with that number decides. There is no further
    // search.
    if (partition != 0) {
      reason = "partition " + std::to_string(partition) + " is not an NTFS volume";
      return std::nullopt;
    }
  }
  reason = partition != 0 ? "no partition " + std::to_string(partition) : "not an NTFS volume";
  return std::nullopt;
}

// Handles the update sequence array, with its offset at 4 and its count at 6, the count including
// the sequence number itself. Entry i restores the last two bytes of 512-byte stride i. Example: a
// 1024-byte record with count 3 checks bytes 510 and 1022 against the number, then restores them.
// With verify set, a mismatch means a torn record and gives false.
bool ApplyUpdateSequence(uint8_t* record, uint32_t record_size, bool verify) {
  uint32_t array_offset = LoadU16(record + 4);
  uint32_t count = LoadU16(record + 6);
  if (count == 0) return true;
  // An array running past the record fails only when verifying. Without verify, the record is left
  // untouched.
  if (array_offset + 2 * count > record_size) return !verify;
  uint16_t usn = LoadU16(record + array_offset);
  for (uint32_t i = 1; i < count; ++i) {
    uint32_t end = i * 512 - 2;
    // Strides beyond the record size are skipped.
    if (end + 2 > record_size) break;
    if (verify && LoadU16(record + end) != usn) return false;
    std::memcpy(record + end, record + array_offset + 2 * i, 2);
  }
  return true;
}

// Walks the attributes from the first-attribute offset at 0x14. Each non-resident unnamed $DATA
// attribute with a full 0x40-byte header becomes one piece. A piece has its lowest VCN (0x10) and
// the runs found at the mapping-pairs offset (0x20). Resident and named streams are skipped.
void CollectUnnamedDataPieces(const uint8_t* record, uint32_t record_size,
                              std::vector<TMftRunPiece>& pieces, int64_t* valid_length) {
  size_t pos = LoadU16(record + 0x14);
  while (pos + 16 <= record_size) {
    uint32_t type = LoadU32(record + pos);
    uint32_t length = LoadU32(record + pos + 4);
    // The end marker, a length under 16, or an attribute running past the record stops the walk.
    if (type == kAttrEnd || length < 16 || pos + length > record_size) break;
    bool non_resident = record[pos + 8] == 1;
    bool unnamed = record[pos + 9] == 0;
    if (type == kAttrData && non_resident && unnamed && length >= 0x40) {
      TMftRunPiece piece;
      piece.LowestVcn = LoadU64(record + pos + 0x10);
      // Only the piece starting at VCN 0 carries the stream sizes. The valid length is the smaller
      // of data size (0x30) and initialised size (0x38), masked with kFileRefMask.
      if (piece.LowestVcn == 0 && valid_length != nullptr) {
        uint64_t data_size = LoadU64(record + pos + 0x30);
        uint64_t initialised = LoadU64(record + pos + 0x38);
        *valid_length = static_cast<int64_t>(std::min(data_size, initialised) & kFileRefMask);
      }
      DecodeRuns(record, pos + LoadU16(record + pos + 0x20), pos + length, piece.Runs);
      pieces.push_back(std::move(piece));
    }
    pos += length;
  }
}

// ---- Position lookups

int64_t TNTFS_FILES::GetClusterPos(const TMFT_RECORD& record, uint64_t vcn,
                                   int64_t& clusters_left) const {
  // Accumulates the LCN: the first run is absolute, and later runs add their offsets. The result
  // is a byte position within the volume, and clusters_left counts from vcn to the run's end.
  // Example: runs {8 at 100} and {4 at +50} put vcn 10 at cluster 152, with 2 clusters left.
  clusters_left = 0;
  // A record without Extra has no runs, so nothing in it can be located.
  if (record.Extra == nullptr) return kNotLocated;
  uint64_t start = 0;
  uint64_t lcn = 0;
  for (const TDATA_RUN& run : record.Extra->DataRuns) {
    lcn =
        run.IsOffset ? lcn + static_cast<uint64_t>(run.Offset) : static_cast<uint64_t>(run.Offset);
    if (vcn >= start && vcn - start < run.RunLength) {
      // A sparse run (offset 0) has no place on the disk.
      if (run.Offset == 0) return kNotLocated;
      clusters_left = static_cast<int64_t>(run.RunLength - (vcn - start));
      return static_cast<int64_t>((lcn + vcn - start) * FVolData.BytesPerCluster);
    }
    start += run.RunLength;
  }
  return kNotLocated;
}

// Same lookup over FMFTExtents. Each extent already carries its own absolute LCN, so no offsets
// are summed.
int64_t TNTFS_FILES::GetClusterPos2(uint64_t vcn, int64_t& clusters_left) const {
  clusters_left = 0;
  for (const TMFT_EXTENTS& extent : FMFTExtents) {
    if (vcn >= extent.VCNStart && vcn - extent.VCNStart < extent.VCNLength) {
      clusters_left = static_cast<int64_t>(extent.VCNStart + extent.VCNLength - vcn);
      return static_cast<int64_t>((extent.LCN + vcn - extent.VCNStart) * FVolData.BytesPerCluster);
    }
  }
  return kNotLocated;
}

namespace {

// Turns a cluster lookup into a record lookup: the record's position and the whole records
// left in the piece.
int64_t RecordPosFromCluster(int64_t cluster_pos, int64_t clusters_left, uint64_t within,
                             const TNTFS_VOLUME_DATA_BUFFER& volume, int64_t& records_left) {
  records_left = 0;
  if (cluster_pos == kNotLocated) return cluster_pos;
  uint64_t bytes_left = static_cast<uint64_t>(clusters_left) * volume.BytesPerCluster - within;
  records_left = static_cast<int64_t>(bytes_left / volume.BytesPerFileRecordSegment);
  return static_cast<int64_t>(static_cast<uint64_t>(cluster_pos) + within);
}

}  // namespace

// Turns the record number into a byte offset in the MFT stream, then into a VCN and an offset
// within the cluster. Example: record 5, with 1024-byte records and 4096-byte clusters, is byte
// 5120, which is VCN 1 at within 1024. This lookup uses the runs of runs_record.
int64_t TNTFS_FILES::GetMFTRecordPos(const TMFT_RECORD& runs_record, uint64_t recno,
                                     int64_t& records_left) const {
  records_left = 0;
  uint32_t cluster_bytes = FVolData.BytesPerCluster;
  // Before a boot sector is parsed, both sizes are 0. This guard avoids dividing by them.
  if (cluster_bytes == 0 || FVolData.BytesPerFileRecordSegment == 0) return kNotLocated;
  uint64_t byte = recno * FVolData.BytesPerFileRecordSegment;
  int64_t clusters_left = 0;
  int64_t pos = GetClusterPos(runs_record, byte / cluster_bytes, clusters_left);
  return RecordPosFromCluster(pos, clusters_left, byte % cluster_bytes, FVolData, records_left);
}

int64_t TNTFS_FILES::GetMFTRecordPos2(uint64_t recno, int64_t& records_left) const {
  records_left = 0;
  uint32_t cluster_bytes = FVolData.BytesPerCluster;
  if (cluster_bytes == 0 || FVolData.BytesPerFileRecordSegment == 0) return kNotLocated;
  uint64_t byte = recno * FVolData.BytesPerFileRecordSegment;
  int64_t clusters_left = 0;
  int64_t pos = GetClusterPos2(byte / cluster_bytes, clusters_left);
  return RecordPosFromCluster(pos, clusters_left, byte % cluster_bytes, FVolData, records_left);
}

// ---- Reads

size_t TNTFS_FILES::ReadVolume(uint64_t position, uint8_t* buffer, size_t length) const {
  // Positions are relative to the NTFS volume, and FVolumeOffset shifts them to the partition's
  // place on the device. The return value is the number of bytes read. It is short at the end or
  // on an error, and 0 without a handle.
  if (FVolumeHandle < 0) return 0;
  size_t done = 0;
  while (done < length) {
    ssize_t got = ::pread(FVolumeHandle, buffer + done, length - done,
                          static_cast<off_t>(FVolumeOffset + position + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

// buffer receives an 8-byte little-endian record number, a 4-byte record size, and then the record
// at offset 12. The record is read through the runs of FMFT. It must have the "FILE" magic, a
// verified update sequence and the in-use flag at 0x16.
bool TNTFS_FILES::ReadMFTRecord(uint64_t recno, uint8_t* buffer, size_t size) {
  const uint32_t record_size = FVolData.BytesPerFileRecordSegment;
  const uint32_t cluster_bytes = FVolData.BytesPerCluster;
  std::memset(buffer, 0, size);
  if (size < record_size + 12 || cluster_bytes == 0) return false;
  uint8_t* record = buffer + 12;
  // A record may straddle two runs when clusters are smaller than records.
  uint64_t done = 0;
  // Reads chunk by chunk. Example: a 1024-byte record on 512-byte clusters may take two chunks
  // from two runs.
  while (done < record_size) {
    uint64_t byte = recno * record_size + done;
    int64_t clusters_left = 0;
    int64_t pos = GetClusterPos(FMFT, byte / cluster_bytes, clusters_left);
    uint64_t within = byte % cluster_bytes;
    if (pos == kNotLocated) break;
    // Each chunk is limited by what the record still needs and by the bytes left in the current
    // run after within.
    uint64_t chunk = std::min<uint64_t>(
        record_size - done, static_cast<uint64_t>(clusters_left) * cluster_bytes - within);
    if (ReadVolume(static_cast<uint64_t>(pos) + within, record + done, chunk) != chunk) break;
    done += chunk;
  }
  bool ok = done == record_size && std::memcmp(record, "FILE", 4) == 0 &&
            ApplyUpdateSequence(record, record_size, true) &&
            (LoadU16(record + 0x16) & kRecordInUse);
  if (!ok) {
    // On any failure the whole buffer is zeroed, so callers never see part of a record.
    std::memset(buffer, 0, size);
    return false;
  }
  for (int k = 0; k < 8; ++k) buffer[k] = static_cast<uint8_t>(recno >> (8 * k));
  for (int k = 0; k < 4; ++k) buffer[8 + k] = static_cast<uint8_t>(record_size >> (8 * k));
  return true;
}

// Reads a record's non-resident content through its runs, whole runs at a time, up to min(limit,
// FileSize). It stops at a sparse or unmapped VCN or a short read. The return value is the number
// of bytes placed in buffer.
size_t TNTFS_FILES::LoadFileDirect(const TMFT_RECORD& record, uint8_t* buffer, size_t limit) {
  uint64_t total = std::min<uint64_t>(limit, record.FileSize);
  uint64_t done = 0;
  uint64_t vcn = 0;
  while (done < total) {
    int64_t clusters_left = 0;
    int64_t pos = GetClusterPos(record, vcn, clusters_left);
    if (pos == kNotLocated) break;
    uint64_t bytes = std::min<uint64_t>(
        static_cast<uint64_t>(clusters_left) * FVolData.BytesPerCluster, total - done);
    size_t got = ReadVolume(static_cast<uint64_t>(pos), buffer + done, bytes);
    done += got;
    if (got < bytes) break;
    vcn += static_cast<uint64_t>(clusters_left);
  }
  return done;
}

// Resets both handles to -1, so a second call closes nothing.
void TNTFS_FILES::CloseSource() {
  if (FMFTFile >= 0) ::close(FMFTFile);
  FMFTFile = -1;
  if (FVolumeHandle >= 0) ::close(FVolumeHandle);
  FVolumeHandle = -1;
}

// The shells themselves stay allocated. Clearing the list after the loop keeps a second call from
// deleting the same lists again.
void TNTFS_FILES::FreeReleasedRecords() {
  for (PMFT_RECORD shell : FFreemeList) {
    // The shell's name now belongs to a listed record; only its own lists go.
    delete shell->Extra;
    shell->Extra = nullptr;
    delete shell->Children;
    shell->Children = nullptr;
  }
  FFreemeList.clear();
}

// ---- Opening

namespace {

// Rebuilds the run list of $MFT from its base record and every extension record that its
// attribute list names, in VCN order. Extension records among the first 16 come from the
// buffer read at the MFT start, the others are located through the runs known so far.
void MergeMftRuns(TNTFS_FILES& files, const std::vector<uint8_t>& first_records) {
  const uint32_t record_size = files.FVolData.BytesPerFileRecordSegment;
  std::vector<TMftRunPiece> pieces;
  int64_t valid_length = files.FVolData.MftValidDataLength;
  std::vector<uint8_t> record(first_records.begin(), first_records.begin() + record_size);
  // The update sequence is not verified on the raw copy. A torn record 0 still gives its runs.
  ApplyUpdateSequence(record.data(), record_size, false);
  CollectUnnamedDataPieces(record.data(), record_size, pieces, &valid_length);

  // Record 0 is marked visited so its pieces, already collected, are not read again. The attribute
  // list can name one record for several $DATA pieces, and that record is read once.
  std::set<uint64_t> visited{0};
  std::vector<uint8_t> single(record_size + 12);
  if (files.FMFT.Extra != nullptr) {
    for (const TATTRIB_RECORD& entry : files.FMFT.Extra->AttribList) {
      uint64_t ref = entry.FileRef & kFileRefMask;
      if (entry.AttribType != kAttrData || !visited.insert(ref).second) continue;
      if (ref < 16) {
        std::copy_n(first_records.begin() + static_cast<ptrdiff_t>(ref * record_size), record_size,
                    record.begin());
        ApplyUpdateSequence(record.data(), record_size, false);
      } else {
        // Locate it through the runs merged so far.
        std::vector<TMftRunPiece> sorted = pieces;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto& a, const auto& b) { return a.LowestVcn < b.LowestVcn; });
        // ReadMFTRecord locates records through FMFT's runs. Those runs are rebuilt from the
        // sorted pieces first, so an extension record can be reached by the runs merged so far.
        files.FMFT.Extra->DataRuns.clear();
        for (const auto& piece : sorted) {
          files.FMFT.Extra->DataRuns.insert(files.FMFT.Extra->DataRuns.end(), piece.Runs.begin(),
                                            piece.Runs.end());
        }
        // Any unreadable or foreign extension record ends the merge, keeping the pieces gathered
        // so far.
        if (!files.ReadMFTRecord(ref, single.data(), single.size())) break;
        std::copy_n(single.begin() + 12, record_size, record.begin());
      }
      // An extension record of $MFT must name record 0 as its base.
      if (std::memcmp(record.data(), "FILE", 4) != 0 ||
          (LoadU64(record.data() + 0x20) & kFileRefMask) != 0) {
        break;
      }
      CollectUnnamedDataPieces(record.data(), record_size, pieces, nullptr);
    }
  }
  // Stable sorting keeps pieces with equal VCNs in the order they were found.
  std::stable_sort(pieces.begin(), pieces.end(),
                   [](const auto& a, const auto& b) { return a.LowestVcn < b.LowestVcn; });
  TRecordExtra& extra = files.FMFT.EnsureExtra();
  extra.DataRuns.clear();
  for (const auto& piece : pieces) {
    extra.DataRuns.insert(extra.DataRuns.end(), piece.Runs.begin(), piece.Runs.end());
  }
  files.FMFT.NumDataRuns = static_cast<int32_t>(extra.DataRuns.size());
  files.FVolData.MftValidDataLength = valid_length;
}

// Frees the contents of each link record, then empties the list. System records are decoded
// without keeping their names.
void DropLinks(TLinkList& links) {
  for (const auto& item : links) FreeRecordContents(*item.second);
  links.Clear();
}

// Decodes MFT record recno, read through the runs of $MFT, into target with runs kept.
bool DecodeSystemRecord(TNTFS_FILES& files, uint64_t recno, TMFT_RECORD& target) {
  std::vector<uint8_t> buffer(files.FVolData.BytesPerFileRecordSegment + 12);
  if (!files.ReadMFTRecord(recno, buffer.data(), buffer.size())) return false;
  TLinkList links;
  bool ok = DecodeFileRecord(files, buffer.data() + 12, target, recno, links, true, false);
  DropLinks(links);
  return ok;
}

// Free clusters from $Bitmap (record 6), when the bitmap is small enough to read quickly.
void CountFreeClusters(TNTFS_FILES& files) {
  TMFT_RECORD bitmap{};
  if (DecodeSystemRecord(files, 6, bitmap) && bitmap.FileSize <= kMaxBitmapBytes) {
    std::vector<uint8_t> bits(bitmap.FileSize);
    size_t got = files.LoadFileDirect(bitmap, bits.data(), bits.size());
    auto total = static_cast<uint64_t>(files.FVolData.TotalClusters);
    if (got * 8 >= total) {
      uint64_t used = 0;
      for (uint64_t i = 0; i < total / 8; ++i) used += std::popcount(bits[i]);
      for (uint64_t c = total / 8 * 8; c < total; ++c) used += (bits[c / 8] >> (c % 8)) & 1;
      files.FVolData.FreeClusters = static_cast<int64_t>(total - used);
    }
  }
  FreeRecordContents(bitmap);
}

}  // namespace

// Steps in order: split the suffix, open read-only, fstat, find the partition, parse the boot
// sector, check the MFT start, decode record 0, merge the $MFT runs, load $UpCase, then take disk
// figures and the root name. Every failure is logged and thrown as std::runtime_error.
std::unique_ptr<TNTFS_FILES> TNTFS_FILES::CreateVolume(const std::string& device_or_image) {
  auto files = std::make_unique<TNTFS_FILES>();
  files->FSource = device_or_image;
  std::string path;
  uint32_t partition = 0;
  SplitPartitionSuffix(device_or_image, path, partition);

  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::string reason = std::strerror(errno);
    DebugLog("Could not open volume " + device_or_image + ", error: " + reason);
    throw std::runtime_error("Could not open volume " + device_or_image + ", Error: " + reason);
  }
  files->FVolumeHandle = fd;
  std::error_code ec;
  std::string absolute = std::filesystem::weakly_canonical(path, ec).string();
  // If canonicalising fails, the plain absolute path is used.
  if (ec) absolute = std::filesystem::absolute(path, ec).string();
  files->FDevicePath = absolute;

  struct stat info {};
  if (::fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISBLK(info.st_mode))) {
    ThrowVolumeData(device_or_image, "not a disk or image file");
  }
  std::string reason;
  std::optional<uint64_t> offset = FindNtfsVolumeOffset(fd, partition, reason);
  if (!offset) ThrowVolumeData(device_or_image, reason);
  files->FVolumeOffset = *offset;
  uint8_t boot[512];
  if (!ReadExact(fd, *offset, boot, sizeof boot)) ThrowVolumeData(device_or_image, "short read");
  if (!ParseNtfsBootSector(boot, files->FVolData, reason)) ThrowVolumeData(device_or_image, reason);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  TNTFS_VOLUME_DATA_BUFFER& volume = files->FVolData;
  files->FBytesPerCluster = volume.BytesPerCluster;
  uint64_t device_size = DeviceSize(fd, info);
  // An unknown device size (0) skips this check.
  if (device_size != 0 &&
      static_cast<uint64_t>(volume.MftStartLcn) * volume.BytesPerCluster + *offset >= device_size) {
    ThrowVolumeData(device_or_image, "the MFT lies beyond the end of the device");
  }

  // Record 0 from the first 16 records at the MFT start.
  const uint32_t record_size = volume.BytesPerFileRecordSegment;
  // The buffer starts zero-filled, so a short read leaves zeros, and the decode of record 0 then
  // fails.
  std::vector<uint8_t> first_records(16 * static_cast<size_t>(record_size), 0);
  files->ReadVolume(static_cast<uint64_t>(volume.MftStartLcn) * volume.BytesPerCluster,
                    first_records.data(), first_records.size());
  std::vector<uint8_t> raw_first(first_records);  // unfixed copy for the run merge
  TLinkList links;
  bool decoded = DecodeFileRecord(*files, first_records.data(), files->FMFT, 0, links, true, false);
  DropLinks(links);
  if (!decoded) {
    DebugLog("Could not decode first MFT record");
    throw std::runtime_error("Could not decode first MFT record!");
  }
  DebugLog("Checking attributes");
  MergeMftRuns(*files, raw_first);

  // $UpCase becomes the name folding table.
  if (!DecodeSystemRecord(*files, 10, files->FMFT_UPCASE)) {
    FreeRecordContents(files->FMFT_UPCASE);
    DebugLog("Could not decode first MFT Upcase record");
    throw std::runtime_error("Could not decode first MFT Upcase record!");
  }
  // Any bytes loaded feed the fold table. If none are loaded, the table is left as it was.
  std::vector<uint8_t> upcase(kUpcaseBytes);
  size_t got = files->LoadFileDirect(files->FMFT_UPCASE, upcase.data(), upcase.size());
  if (got > 0) LoadNameFoldTable(upcase.data(), got);
  // Only the folding table is kept; the record's lists are freed and the record reset.
  FreeRecordContents(files->FMFT_UPCASE);
  files->FMFT_UPCASE = TMFT_RECORD{};
  DebugLog("Upcase file loaded");

  // Root name and disk figures: the mount point and its statvfs when mounted.
  std::string mount_point = partition == 0 ? FindMountPoint(absolute, info) : std::string();
  struct statvfs fs {};
  if (!mount_point.empty() && ::statvfs(mount_point.c_str(), &fs) == 0) {
    files->FTotalBytes = uint64_t{fs.f_blocks} * fs.f_frsize;
    files->FFreeBytes = uint64_t{fs.f_bfree} * fs.f_frsize;
    // Free clusters are derived from the mount's figures. Example: 1 GiB free with 4096-byte
    // clusters gives 262144.
    volume.FreeClusters = static_cast<int64_t>(files->FFreeBytes / volume.BytesPerCluster);
  } else {
    // Unmounted volumes count $Bitmap instead. If it was not counted, FreeClusters stays 0, and so
    // do the free bytes.
    CountFreeClusters(*files);
    files->FTotalBytes = static_cast<uint64_t>(volume.TotalClusters) * volume.BytesPerCluster;
    files->FFreeBytes = static_cast<uint64_t>(volume.FreeClusters) * volume.BytesPerCluster;
  }
  std::string root = !mount_point.empty() ? mount_point : absolute;
  // Gives names such as "/srv/disk.img@2", so partitions of one image keep distinct roots.
  if (mount_point.empty() && partition != 0) root += "@" + std::to_string(partition);
  files->FRootName = FileNameToUtf16(root);
  files->FDriveLetter = 0;
  return files;
}

}  // namespace quarvel
