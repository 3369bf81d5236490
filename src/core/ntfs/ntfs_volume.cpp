// Opening a live NTFS volume (a block device or an image file) and locating its MFT.
#include "core/ntfs/ntfs_volume.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>

#include "core/model/name_fold.h"
#include "core/ntfs/ntfs_decode.h"
#include "core/ntfs/ntfs_layout.h"
#include "core/ntfs/update_sequence.h"
#include "core/platform/debug_log.h"
#include "core/platform/fs_names.h"
#include "core/platform/mounts.h"
#include "core/platform/read_at.h"

namespace quarvel {

namespace {

constexpr size_t kUpcaseBytes = 131072;
// Records read at the MFT start when a volume is opened: $MFT and the system files after it.
constexpr size_t kFirstRecords = 16;
// The in-use bitmap of an MFT of 512 million records; a larger one is taken for garbage.
constexpr uint64_t kMaxMftBitmapBytes = 64u << 20;
// $Bitmap is read for the free-cluster count up to this size (volumes up to 512 GiB with
// 4 KiB clusters); larger bitmaps cost more time than the figure is worth.
constexpr uint64_t kMaxBitmapBytes = 16u << 20;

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
  if (at == std::string::npos || at + 1 >= text.size() || at + 4 < text.size()) return;
  if (!std::all_of(text.begin() + static_cast<ptrdiff_t>(at) + 1, text.end(),
                   [](char c) { return c >= '0' && c <= '9'; })) {
    return;
  }
  struct stat info {};
  if (::stat(text.c_str(), &info) == 0) return;
  path = text.substr(0, at);
  partition = static_cast<uint32_t>(std::stoul(text.substr(at + 1)));
}

// The device or image path as a live read names it: links resolved where possible.
std::string AbsoluteDevicePath(const std::string& path) {
  std::error_code ec;
  std::string absolute = std::filesystem::weakly_canonical(path, ec).string();
  if (ec) absolute = std::filesystem::absolute(path, ec).string();
  return absolute;
}

[[noreturn]] void ThrowVolumeData(const std::string& source, const std::string& reason) {
  DebugLog("Could not get volume data for " + source + ", error: " + reason);
  throw std::runtime_error("Could not get volume data for " + source + ", Error: " + reason);
}

}  // namespace

namespace {

// Calls visit(position, type, length) for every attribute of a fixed-up record whose header
// fits the record, in record order, until the end marker.
void ForEachAttribute(const uint8_t* record, uint32_t record_size,
                      const std::function<void(size_t, uint32_t, uint32_t)>& visit) {
  size_t pos = LoadU16(record + kRecFirstAttribute);
  while (pos + kAttrMinHeader <= record_size) {
    const uint32_t type = LoadU32(record + pos + kAttrType);
    const uint32_t length = LoadU32(record + pos + kAttrLength);
    if (type == kAttrEnd || length < kAttrMinHeader || pos + length > record_size) break;
    visit(pos, type, length);
    pos += length;
  }
}

// The value of the unnamed resident attribute of that type, when the record holds one.
bool FindResidentValue(const uint8_t* record, uint32_t record_size, uint32_t type,
                       std::vector<uint8_t>& value) {
  bool found = false;
  ForEachAttribute(record, record_size, [&](size_t pos, uint32_t attribute, uint32_t length) {
    if (found || attribute != type || record[pos + kAttrNonResident] != 0 ||
        record[pos + kAttrNameLength] != 0 || length < kAttrValueOffset + 2) {
      return;
    }
    const size_t offset = LoadU16(record + pos + kAttrValueOffset);
    const size_t size = LoadU32(record + pos + kAttrValueLength);
    if (offset > length || size > length - offset) return;
    value.assign(record + pos + offset, record + pos + offset + size);
    found = true;
  });
  return found;
}

}  // namespace

void CollectUnnamedPieces(const uint8_t* record, uint32_t record_size, uint32_t type,
                          std::vector<TMftRunPiece>& pieces, int64_t* valid_length,
                          uint64_t* data_size) {
  ForEachAttribute(record, record_size, [&](size_t pos, uint32_t attribute, uint32_t length) {
    const bool non_resident = record[pos + kAttrNonResident] == 1;
    const bool unnamed = record[pos + kAttrNameLength] == 0;
    if (attribute != type || !non_resident || !unnamed || length < kAttrNonResidentHeader) return;
    TMftRunPiece piece;
    piece.LowestVcn = LoadU64(record + pos + kAttrLowestVcn);
    if (piece.LowestVcn == 0) {
      const uint64_t size = LoadU64(record + pos + kAttrDataSize);
      const uint64_t initialised = LoadU64(record + pos + kAttrInitializedSize);
      if (valid_length != nullptr) {
        *valid_length = static_cast<int64_t>(std::min(size, initialised) & kFileRefMask);
      }
      if (data_size != nullptr) *data_size = size & kFileRefMask;
    }
    TMFT_RECORD runs{};
    DecodeDataRuns(record, pos + LoadU16(record + pos + kAttrRunListOffset), pos + length, runs,
                   true);
    if (runs.Extra != nullptr) piece.Runs = std::move(runs.Extra->DataRuns);
    FreeRecordContents(runs);
    pieces.push_back(std::move(piece));
  });
}

// ---- Position lookups

int64_t TNTFS_FILES::GetClusterPos(const TMFT_RECORD& record, uint64_t vcn,
                                   int64_t& clusters_left) const {
  clusters_left = 0;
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

int64_t TNTFS_FILES::GetMFTRecordPos(const TMFT_RECORD& runs_record, uint64_t recno,
                                     int64_t& records_left) const {
  records_left = 0;
  uint32_t cluster_bytes = FVolData.BytesPerCluster;
  if (cluster_bytes == 0 || FVolData.BytesPerFileRecordSegment == 0) return kNotLocated;
  uint64_t byte = recno * FVolData.BytesPerFileRecordSegment;
  int64_t clusters_left = 0;
  int64_t pos = GetClusterPos(runs_record, byte / cluster_bytes, clusters_left);
  return RecordPosFromCluster(pos, clusters_left, byte % cluster_bytes, FVolData, records_left);
}

// ---- Reads

size_t TNTFS_FILES::ReadVolume(uint64_t position, uint8_t* buffer, size_t length,
                               int* error) const {
  if (FVolumeHandle < 0) {
    if (error != nullptr) *error = EBADF;
    return 0;
  }
  return ReadAt(FVolumeHandle, FVolumeOffset + position, buffer, length, error);
}

bool ReadRawMftRecord(const TNTFS_FILES& files, uint64_t recno, uint8_t* record, int* error) {
  const uint32_t record_size = files.FVolData.BytesPerFileRecordSegment;
  const uint32_t cluster_bytes = files.FVolData.BytesPerCluster;
  if (error != nullptr) *error = 0;
  std::memset(record, 0, record_size);
  if (cluster_bytes == 0) return false;
  // A record may straddle two runs when clusters are smaller than records.
  uint64_t done = 0;
  while (done < record_size) {
    const uint64_t byte = recno * record_size + done;
    int64_t clusters_left = 0;
    const int64_t pos = files.GetClusterPos(files.FMFT, byte / cluster_bytes, clusters_left);
    const uint64_t within = byte % cluster_bytes;
    if (pos == kNotLocated) break;
    const uint64_t chunk = std::min<uint64_t>(
        record_size - done, static_cast<uint64_t>(clusters_left) * cluster_bytes - within);
    if (files.ReadVolume(static_cast<uint64_t>(pos) + within, record + done, chunk, error) !=
        chunk) {
      break;
    }
    done += chunk;
  }
  if (done == record_size) return true;
  std::memset(record, 0, record_size);
  return false;
}

bool TNTFS_FILES::ReadMFTRecord(uint64_t recno, uint8_t* buffer, size_t size) {
  const uint32_t record_size = FVolData.BytesPerFileRecordSegment;
  std::memset(buffer, 0, size);
  if (size < record_size + kMftRecordReadHeader) return false;
  uint8_t* record = buffer + kMftRecordReadHeader;
  bool ok = ReadRawMftRecord(*this, recno, record, nullptr) &&
            std::memcmp(record, "FILE", 4) == 0 &&
            ApplyFixup(record, record_size) == TFixupResult::kApplied &&
            (LoadU16(record + kRecFlags) & kRecordInUse) != 0;
  if (!ok) {
    std::memset(buffer, 0, size);
    return false;
  }
  for (int k = 0; k < 8; ++k) buffer[k] = static_cast<uint8_t>(recno >> (8 * k));
  for (int k = 0; k < 4; ++k) buffer[8 + k] = static_cast<uint8_t>(record_size >> (8 * k));
  return true;
}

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

void TNTFS_FILES::CloseSource() {
  if (FMFTFile >= 0) ::close(FMFTFile);
  FMFTFile = -1;
  if (FVolumeHandle >= 0) ::close(FVolumeHandle);
  FVolumeHandle = -1;
}

// ---- Opening

namespace {

// A fixed-up copy of MFT record ref: one of the first 16 from the buffer read at the MFT
// start, any other through the runs of $MFT known so far. False when it is not an in-use
// record that belongs to $MFT (an extension record of $MFT names record 0 as its base).
bool ReadMftOwnRecord(TNTFS_FILES& files, const std::vector<uint8_t>& first_records, uint64_t ref,
                      std::vector<uint8_t>& record) {
  const uint32_t record_size = files.FVolData.BytesPerFileRecordSegment;
  record.assign(record_size, 0);
  if (ref < kFirstRecords) {
    std::copy_n(first_records.begin() + static_cast<ptrdiff_t>(ref * record_size), record_size,
                record.begin());
    if (std::memcmp(record.data(), "FILE", 4) != 0 ||
        ApplyFixup(record.data(), record_size) != TFixupResult::kApplied) {
      return false;
    }
  } else {
    std::vector<uint8_t> single(record_size + kMftRecordReadHeader);
    if (!files.ReadMFTRecord(ref, single.data(), single.size())) return false;
    std::copy_n(single.begin() + kMftRecordReadHeader, record_size, record.begin());
  }
  return ref == 0 || (LoadU64(record.data() + kRecBaseReference) & kFileRefMask) == 0;
}

std::vector<TDATA_RUN> JoinPieces(std::vector<TMftRunPiece> pieces) {
  std::stable_sort(pieces.begin(), pieces.end(),
                   [](const auto& a, const auto& b) { return a.LowestVcn < b.LowestVcn; });
  std::vector<TDATA_RUN> runs;
  for (const auto& piece : pieces) runs.insert(runs.end(), piece.Runs.begin(), piece.Runs.end());
  return runs;
}

// Rebuilds the run list of $MFT from its base record and every extension record that its
// attribute list names, in VCN order. Extension records beyond the first 16 are located
// through the runs merged so far.
void MergeMftRuns(TNTFS_FILES& files, const std::vector<uint8_t>& first_records) {
  const uint32_t record_size = files.FVolData.BytesPerFileRecordSegment;
  std::vector<TMftRunPiece> pieces;
  int64_t valid_length = files.FVolData.MftValidDataLength;
  std::vector<uint8_t> record;
  if (ReadMftOwnRecord(files, first_records, 0, record)) {
    CollectUnnamedPieces(record.data(), record_size, kAttrData, pieces, &valid_length);
  }
  TRecordExtra& extra = files.FMFT.EnsureExtra();
  std::set<uint64_t> visited{0};
  for (const TATTRIB_RECORD& entry : extra.AttribList) {
    const uint64_t ref = entry.FileRef & kFileRefMask;
    if (entry.AttribType != kAttrData || !visited.insert(ref).second) continue;
    extra.DataRuns = JoinPieces(pieces);
    if (!ReadMftOwnRecord(files, first_records, ref, record)) break;
    CollectUnnamedPieces(record.data(), record_size, kAttrData, pieces, nullptr);
  }
  extra.DataRuns = JoinPieces(std::move(pieces));
  files.FVolData.MftValidDataLength = valid_length;
}

// The in-use bit of every MFT record, from the $BITMAP attribute of $MFT (resident, or
// non-resident in record 0 and the extension records its attribute list names). Empty when
// it cannot be read completely.
std::vector<uint8_t> ReadMftBitmap(TNTFS_FILES& files, const std::vector<uint8_t>& first_records) {
  const uint32_t record_size = files.FVolData.BytesPerFileRecordSegment;
  std::vector<uint8_t> record;
  if (!ReadMftOwnRecord(files, first_records, 0, record)) return {};
  std::vector<uint8_t> bits;
  if (FindResidentValue(record.data(), record_size, kAttrBitmap, bits)) return bits;

  std::vector<TMftRunPiece> pieces;
  uint64_t size = 0;
  CollectUnnamedPieces(record.data(), record_size, kAttrBitmap, pieces, nullptr, &size);
  std::set<uint64_t> visited{0};
  if (files.FMFT.Extra != nullptr) {
    for (const TATTRIB_RECORD& entry : files.FMFT.Extra->AttribList) {
      const uint64_t ref = entry.FileRef & kFileRefMask;
      if (entry.AttribType != kAttrBitmap || !visited.insert(ref).second) continue;
      if (!ReadMftOwnRecord(files, first_records, ref, record)) return {};
      CollectUnnamedPieces(record.data(), record_size, kAttrBitmap, pieces, nullptr, &size);
    }
  }
  if (size == 0 || size > kMaxMftBitmapBytes) return {};
  TMFT_RECORD reader{};
  reader.EnsureExtra().DataRuns = JoinPieces(std::move(pieces));
  reader.FileSize = size;
  bits.resize(size);
  const size_t got = files.LoadFileDirect(reader, bits.data(), bits.size());
  FreeRecordContents(reader);
  if (got != size) bits.clear();
  return bits;
}

void DropLinks(TLinkList& links) {
  for (const auto& item : links) FreeRecordContents(*item.second);
  links.Clear();
}

// Decodes MFT record recno, read through the runs of $MFT, into target with runs kept.
bool DecodeSystemRecord(TNTFS_FILES& files, uint64_t recno, TMFT_RECORD& target) {
  std::vector<uint8_t> record(files.FVolData.BytesPerFileRecordSegment);
  if (!ReadRawMftRecord(files, recno, record.data(), nullptr)) return false;
  TLinkList links;
  const bool ok =
      static_cast<bool>(DecodeFileRecord(files, record.data(), target, recno, links, true, false));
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

TLiveVolumeRoot LiveVolumeRoot(const std::string& device_or_image) {
  std::string path;
  uint32_t partition = 0;
  SplitPartitionSuffix(device_or_image, path, partition);
  TLiveVolumeRoot root;
  const std::string absolute = AbsoluteDevicePath(path);
  if (partition == 0) root.mount_point = FindMountPointOfSource(ReadMounts(), absolute);
  root.name = !root.mount_point.empty() ? root.mount_point : absolute;
  if (root.mount_point.empty() && partition != 0) root.name += "@" + std::to_string(partition);
  return root;
}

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
  const TLiveVolumeRoot root = LiveVolumeRoot(device_or_image);
  files->FDevicePath = AbsoluteDevicePath(path);

  struct stat info {};
  if (::fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISBLK(info.st_mode))) {
    ThrowVolumeData(device_or_image, "not a disk or image file");
  }
  std::string reason;
  std::optional<uint64_t> offset = FindNtfsVolumeOffset(fd, partition, reason);
  if (!offset) ThrowVolumeData(device_or_image, reason);
  files->FVolumeOffset = *offset;
  uint8_t boot[512];
  if (ReadAt(fd, *offset, boot, sizeof boot) != sizeof boot) {
    ThrowVolumeData(device_or_image, "short read");
  }
  if (!ParseNtfsBootSector(boot, files->FVolData, reason)) ThrowVolumeData(device_or_image, reason);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  TNTFS_VOLUME_DATA_BUFFER& volume = files->FVolData;
  files->FBytesPerCluster = volume.BytesPerCluster;
  uint64_t device_size = DeviceSize(fd, info);
  files->FVolumeBytes = device_size > *offset ? device_size - *offset : 0;
  if (device_size != 0 &&
      static_cast<uint64_t>(volume.MftStartLcn) * volume.BytesPerCluster + *offset >= device_size) {
    ThrowVolumeData(device_or_image, "the MFT lies beyond the end of the device");
  }

  // Record 0 from the first 16 records at the MFT start.
  const uint32_t record_size = volume.BytesPerFileRecordSegment;
  std::vector<uint8_t> first_records(kFirstRecords * record_size, 0);
  files->ReadVolume(static_cast<uint64_t>(volume.MftStartLcn) * volume.BytesPerCluster,
                    first_records.data(), first_records.size());
  std::vector<uint8_t> raw_first(first_records);  // unfixed copy for the run merge
  TLinkList links;
  const bool decoded = static_cast<bool>(
      DecodeFileRecord(*files, first_records.data(), files->FMFT, 0, links, true, false));
  DropLinks(links);
  if (!decoded) {
    DebugLog("Could not decode first MFT record");
    throw std::runtime_error("Could not decode first MFT record!");
  }
  DebugLog("Checking attributes");
  MergeMftRuns(*files, raw_first);
  files->FMftBitmap = ReadMftBitmap(*files, raw_first);

  // $UpCase becomes the name folding table.
  if (!DecodeSystemRecord(*files, 10, files->FMFT_UPCASE)) {
    FreeRecordContents(files->FMFT_UPCASE);
    DebugLog("Could not decode first MFT Upcase record");
    throw std::runtime_error("Could not decode first MFT Upcase record!");
  }
  std::vector<uint8_t> upcase(kUpcaseBytes);
  size_t got = files->LoadFileDirect(files->FMFT_UPCASE, upcase.data(), upcase.size());
  if (got > 0) LoadNameFoldTable(upcase.data(), got);
  FreeRecordContents(files->FMFT_UPCASE);
  files->FMFT_UPCASE = TMFT_RECORD{};
  DebugLog("Upcase file loaded");

  // Disk figures: the statvfs of the mount point when mounted.
  struct statvfs fs {};
  if (!root.mount_point.empty() && ::statvfs(root.mount_point.c_str(), &fs) == 0) {
    files->FTotalBytes = uint64_t{fs.f_blocks} * fs.f_frsize;
    files->FFreeBytes = uint64_t{fs.f_bfree} * fs.f_frsize;
    volume.FreeClusters = static_cast<int64_t>(files->FFreeBytes / volume.BytesPerCluster);
  } else {
    CountFreeClusters(*files);
    files->FTotalBytes = static_cast<uint64_t>(volume.TotalClusters) * volume.BytesPerCluster;
    files->FFreeBytes = static_cast<uint64_t>(volume.FreeClusters) * volume.BytesPerCluster;
  }
  files->FRootName = FileNameToUtf16(root.name);
  files->FDriveLetter = 0;
  return files;
}

}  // namespace quarvel
