// Looks for the NTFS volume of a disk image made of arbitrary bytes: the MBR with its primary
// partitions and the chain of extended boot records, or a GPT behind a protective MBR (512- or
// 4096-byte sectors).
//
// Input: the first bytes of the disk image, written to an in-memory file. The first NTFS
// volume (partition 0) and partitions 1 to 9 by number are asked for, as "image.raw@N" does.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/ntfs/ntfs_volume.h"

namespace {

int DiskFile() {
  static const int fd = ::memfd_create("partition_table_fuzzer", 0);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = DiskFile();
  if (fd < 0 || ::ftruncate(fd, 0) != 0) return 0;
  if (size > 0 && ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  for (uint32_t partition = 0; partition <= 9; ++partition) {
    std::string reason;
    (void)quarvel::FindNtfsVolumeOffset(fd, partition, reason);
  }
  return 0;
}
