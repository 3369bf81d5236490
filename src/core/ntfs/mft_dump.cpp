// MFT dump files: the raw $MFT data of a volume followed by a trailer with the volume data.
//
//   offset 0     the $MFT data, FileSize bytes (records as stored, fixups not applied)
//   F            "VOLDATA2"
//   F + 8        TNTFS_VOLUME_DATA_BUFFER, 96 bytes
//   F + 104      drive letter, one ASCII byte
//
// An older 103-byte trailer ("VOLDATA" + volume data, no letter) and files without any
// trailer (1024-byte records and 4096-byte clusters assumed) are read as well.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "core/model/ntfs_files.h"
#include "core/ntfs/ntfs_layout.h"
#include "core/ntfs/ntfs_volume.h"
#include "core/platform/read_at.h"

namespace quarvel {

namespace {

// Upper bound on each volume read and size of the reused transfer buffer.
constexpr size_t kTransferBytes = 2097152;
// The trailer is 8 marker bytes + 96 volume bytes + 1 letter byte; the old form is a 7-byte marker
// + 96 bytes.
constexpr size_t kTrailerBytes = 105;
constexpr size_t kOldTrailerBytes = 103;

// A short read counts as failure, just like an error.
bool ReadExactly(int fd, uint64_t position, void* buffer, size_t length) {
  return ReadAt(fd, position, buffer, length) == length;
}

// Lower case is raised to upper case; anything that is not a letter becomes 'C'.
char DriveLetterOrC(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  return letter >= 'A' && letter <= 'Z' ? letter : 'C';
}

}  // namespace

// Copies the record's data run by run. GetClusterPos maps the virtual cluster vcn to a byte offset
// on the volume and reports the run length in clusters. The trailer is appended even when the copy
// stopped early. A write failure throws at once.
void TNTFS_FILES::SaveFileToStream(TMFT_RECORD& mft, std::ostream& dest) {
  const uint64_t total = mft.FileSize;
  const uint32_t record_size = FVolData.BytesPerFileRecordSegment;
  const uint32_t cluster_bytes = FVolData.BytesPerCluster;
  auto report = [this](int percent, uint64_t written, uint64_t size) {
    if (OnProgress)
      OnProgress(index, percent, static_cast<int64_t>(written), static_cast<int64_t>(size));
  };
  auto write = [&dest](const uint8_t* data, size_t length) {
    dest.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(length));
    if (!dest) throw std::runtime_error("Could not write the MFT dump file");
  };
  std::vector<uint8_t> buffer(kTransferBytes);
  uint64_t written = 0;
  uint64_t vcn = 0;
  auto report_written = [&] {
    if (total != 0)
      report(static_cast<int>(static_cast<double>(written) / static_cast<double>(total) * 100.0),
             written, total);
  };

  // With zero cluster or record size nothing is copied and only the trailer is written.
  while (written < total && cluster_bytes != 0 && record_size != 0) {
    report(0, 0, total);
    int64_t clusters = 0;
    const int64_t position = GetClusterPos(mft, vcn, clusters);
    if (position == kNotLocated) {
      // The record-by-record fallback applies only to $MFT itself (FMFT or record 0); any other
      // record keeps the runs copied so far.
      if (&mft != &FMFT && mft.RecNo != 0) break;
      // Copy the rest of $MFT record by record; what cannot be read becomes zeros. Records
      // read this way are fixed up already, so their update-sequence count is cleared.
      std::vector<uint8_t> single(record_size + kMftRecordReadHeader);
      uint8_t* record = single.data() + kMftRecordReadHeader;
      for (uint64_t r = written / record_size; r < total / record_size; ++r) {
        if (ReadMFTRecord(r, single.data(), single.size())) {
          record[kRecUpdateSequenceCount] = 0;
          record[kRecUpdateSequenceCount + 1] = 0;
        }
        // The buffer is written whether or not the read succeeded.
        write(record, record_size);
        written += record_size;
        report_written();
      }
      break;
    }
    // The run is clipped to what is still missing: a run of 100 clusters × 4096 bytes with 8192
    // bytes left copies 8192.
    uint64_t bytes =
        std::min<uint64_t>(static_cast<uint64_t>(clusters) * cluster_bytes, total - written);
    auto from = static_cast<uint64_t>(position);
    while (bytes > 0) {
      size_t want = static_cast<size_t>(std::min<uint64_t>(bytes, kTransferBytes));
      size_t got = ReadVolume(from, buffer.data(), want);
      // Whatever was read is written before a short read throws, so the partial data stays in
      // dest.
      write(buffer.data(), got);
      written += got;
      bytes -= got;
      from += got;
      report_written();
      if (got < want) {
        // The device ended or failed: stop rather than ask again for the same bytes.
        throw std::runtime_error("Could not read the MFT at volume offset " + std::to_string(from));
      }
    }
    // The next run starts at the first virtual cluster after this one.
    vcn += static_cast<uint64_t>(clusters);
  }

  uint8_t trailer[kTrailerBytes];
  std::memcpy(trailer, "VOLDATA2", 8);
  std::memcpy(trailer + 8, &FVolData, sizeof FVolData);
  trailer[104] = static_cast<uint8_t>(DriveLetterOrC(FDriveLetter));
  write(trailer, sizeof trailer);
  // Flushing lets buffered write errors surface before 100% is reported.
  dest.flush();
  if (!dest) throw std::runtime_error("Could not write the MFT dump file");
  report(100, total, total);
}

// The descriptor stays open in FMFTFile for the returned object. Geometry comes from a trailer
// when one is found, otherwise from the defaults below.
std::unique_ptr<TNTFS_FILES> TNTFS_FILES::CreateFromDump(const std::string& mft_filename) {
  auto files = std::make_unique<TNTFS_FILES>();
  files->FSource = mft_filename;
  files->FDriveLetter = 'C';
  int fd = ::open(mft_filename.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  // Non-regular files are refused with EISDIR for directories and EINVAL otherwise, so the message
  // below names a fitting error. When open itself failed, errno is the one open set.
  if (fd >= 0 && ::fstat(fd, &info) == 0 && !S_ISREG(info.st_mode)) {
    ::close(fd);
    fd = -1;
    errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
  }
  if (fd < 0) {
    throw std::runtime_error("Cannot open file \"" + mft_filename + "\". " + std::strerror(errno));
  }
  files->FMFTFile = fd;
  const auto size = static_cast<uint64_t>(info.st_size);

  TNTFS_VOLUME_DATA_BUFFER& volume = files->FVolData;
  volume = TNTFS_VOLUME_DATA_BUFFER{};
  // These defaults stay in effect when no trailer matches; the valid data length is then the whole
  // file.
  volume.BytesPerFileRecordSegment = 1024;
  volume.MftValidDataLength = static_cast<int64_t>(size);
  volume.BytesPerCluster = 4096;
  volume.BytesPerSector = 512;
  files->FVOLDATADRIVELETTER = 0;
  files->FMFTFileSize = size;

  char marker[8];
  // The older trailer is tried first. The volume data is read straight into FVolData, and only the
  // size before the trailer counts as MFT data.
  if (size >= kOldTrailerBytes && ReadExactly(fd, size - kOldTrailerBytes, marker, 7) &&
      std::memcmp(marker, "VOLDATA", 7) == 0 &&
      ReadExactly(fd, size - kOldTrailerBytes + 7, &volume, sizeof volume)) {
    files->FVOLDATAFLAG = true;
    files->FMFTFileSize = size - kOldTrailerBytes;
  } else if (size >= kTrailerBytes && ReadExactly(fd, size - kTrailerBytes, marker, 8) &&
             std::memcmp(marker, "VOLDATA2", 8) == 0 &&
             ReadExactly(fd, size - kTrailerBytes + 8, &volume, sizeof volume)) {
    files->FVOLDATAFLAG = true;
    files->FMFTFileSize = size - kTrailerBytes;
    char letter = 0;
    // The last byte is the letter: it is stored as found, and FDriveLetter gets its normalised
    // form.
    if (ReadExactly(fd, size - 1, &letter, 1)) {
      files->FVOLDATADRIVELETTER = letter;
      files->FDriveLetter = DriveLetterOrC(letter);
    }
  }
  files->FClusterSizeAssumed = !files->FVOLDATAFLAG;
  // A zero cluster size from the trailer leaves FBytesPerCluster as it was.
  if (volume.BytesPerCluster != 0) files->FBytesPerCluster = volume.BytesPerCluster;
  // The root name is the letter and a colon, e.g. "C:".
  files->FRootName = {static_cast<char16_t>(files->FDriveLetter), u':'};
  return files;
}

}  // namespace quarvel
