// Opens arbitrary bytes as an NTFS volume: the boot sector's geometry, then what it points to
// at the MFT start (record 0 of $MFT with its run list and extension records, $UpCase, the
// free-cluster count from $Bitmap).
//
// Input: a 512-byte boot sector, then the bytes found at the MFT start. Both go into an
// in-memory file that the engine opens by its /proc path: the sector at offset 0 and the rest
// at MftStartLcn x BytesPerCluster when the sector parses and that lies below 1 GiB (the file
// stays sparse, so unread parts of the volume are zeros).
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/model/name_fold.h"
#include "core/model/ntfs_files.h"
#include "core/ntfs/ntfs_volume.h"

namespace {

constexpr size_t kSector = 512;
constexpr uint64_t kMaxMftStart = uint64_t{1} << 30;

int VolumeFile() {
  static const int fd = [] {
    quarvel::InitNameFoldTable("/nonexistent");
    return ::memfd_create("boot_sector_fuzzer", 0);
  }();
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = VolumeFile();
  if (fd < 0 || size < kSector || ::ftruncate(fd, 0) != 0) return 0;
  if (::pwrite(fd, data, kSector, 0) != static_cast<ssize_t>(kSector)) return 0;

  quarvel::TNTFS_VOLUME_DATA_BUFFER volume{};
  std::string reason;
  const bool parsed = quarvel::ParseNtfsBootSector(data, volume, reason);
  // Volume sizes and cluster positions are signed 64-bit byte counts everywhere after this.
  if (parsed && (volume.NumberSectors < 0 || volume.TotalClusters < 0 ||
                 volume.TotalClusters > INT64_MAX / volume.BytesPerCluster)) {
    std::abort();
  }
  if (parsed && size > kSector) {
    const auto lcn = static_cast<uint64_t>(volume.MftStartLcn);
    if (lcn < kMaxMftStart / volume.BytesPerCluster) {
      const uint64_t mft_start = lcn * volume.BytesPerCluster;
      // Where the MFT starts inside the boot sector, the sector wins.
      const uint64_t skip = mft_start < kSector ? kSector - mft_start : 0;
      if (skip < size - kSector) {
        const size_t rest = size - kSector - skip;
        if (::pwrite(fd, data + kSector + skip, rest, static_cast<off_t>(mft_start + skip)) !=
            static_cast<ssize_t>(rest)) {
          return 0;
        }
      }
    }
  }

  try {
    std::unique_ptr<quarvel::TNTFS_FILES> files =
        quarvel::TNTFS_FILES::CreateVolume("/proc/self/fd/" + std::to_string(fd));
  } catch (const std::runtime_error&) {
  }
  return 0;
}
