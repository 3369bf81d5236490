/*
 * Builds and reads the stream an elevated helper uses to send an MFT dump. The stream has a header
 * (marker, little-endian MFT byte count, then the 105-byte dump trailer), the raw MFT data, and
 * the same trailer again. OpenDumpStream must run first and loads FVolData and FMFTFileSize from
 * the header. The caller reads the MFT data and then passes the bytes it consumed to
 * FinishDumpStream. That call skips the rest, requires the closing trailer to equal the one
 * rebuilt from the header's data, and requires nothing to follow it. Failures go through SetError,
 * preferring the producer's own reason returned by Finish.
 */
#include "core/ntfs/mft_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "core/i18n/translate.h"
#include "core/ntfs/ntfs_volume.h"
#include "core/platform/debug_log.h"
#include "core/platform/fs_names.h"

namespace quarvel {

namespace {

constexpr char kStreamMarker[8] = {'Q', 'V', 'M', 'F', 'T', 'S', 'T', 'R'};

char DriveLetterOrC(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  return letter >= 'A' && letter <= 'Z' ? letter : 'C';
}

// Reads and drops `bytes` bytes of the stream. False when it ended first.
bool SkipStream(TMftStreamInput& stream, uint64_t bytes) {
  // The sink holds at most 1 MiB and is reused for every chunk; zero bytes returns true without
  // reading.
  std::vector<uint8_t> sink(static_cast<size_t>(std::min<uint64_t>(bytes, 1 << 20)));
  while (bytes > 0) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(bytes, sink.size()));
    int error = 0;
    if (stream.Read(sink.data(), want, &error) != want) return false;
    bytes -= want;
  }
  return true;
}

}  // namespace

const char* const kMftStreamNotADump = N_("The elevated helper did not send an MFT dump.");
const char* const kMftStreamEndedEarly =
    N_("The MFT dump from the elevated helper ended before the whole MFT had arrived.");
const char* const kMftStreamMalformedEnd =
    N_("The MFT dump from the elevated helper does not end with the volume data it began with.");

void MakeDumpTrailer(const TNTFS_VOLUME_DATA_BUFFER& volume, char drive_letter,
                     uint8_t trailer[kDumpTrailerBytes]) {
  std::memcpy(trailer, "VOLDATA2", 8);
  std::memcpy(trailer + 8, &volume, sizeof volume);
  trailer[104] = static_cast<uint8_t>(DriveLetterOrC(drive_letter));
}

void MakeMftStreamHeader(uint64_t mft_bytes, const TNTFS_VOLUME_DATA_BUFFER& volume,
                         char drive_letter, uint8_t header[kMftStreamHeaderBytes]) {
  std::memcpy(header, kStreamMarker, 8);
  // The count is stored little-endian: header byte 8 + i holds bits 8i to 8i + 7.
  for (int i = 0; i < 8; ++i) header[8 + i] = static_cast<uint8_t>(mft_bytes >> (8 * i));
  MakeDumpTrailer(volume, drive_letter, header + 16);
}

bool ParseMftStreamHeader(const uint8_t header[kMftStreamHeaderBytes], uint64_t& mft_bytes,
                          TNTFS_VOLUME_DATA_BUFFER& volume, char& drive_letter) {
  // Both the stream marker and the embedded trailer's marker must match; the volume data then
  // starts at offset 24.
  if (std::memcmp(header, kStreamMarker, 8) != 0 || std::memcmp(header + 16, "VOLDATA2", 8) != 0) {
    return false;
  }
  mft_bytes = 0;
  for (int i = 0; i < 8; ++i) mft_bytes |= uint64_t{header[8 + i]} << (8 * i);
  std::memcpy(&volume, header + 24, sizeof volume);
  drive_letter = static_cast<char>(header[16 + 104]);
  // The checks cover only the geometry the reader divides by or sizes records with, plus a
  // non-negative valid length.
  return ValidRecordSize(volume.BytesPerFileRecordSegment) && volume.BytesPerCluster != 0 &&
         std::has_single_bit(volume.BytesPerCluster) && volume.MftValidDataLength >= 0;
}

void SaveMftStream(TNTFS_FILES& volume, std::ostream& dest) {
  uint8_t header[kMftStreamHeaderBytes];
  // The count is the $MFT record's FileSize, the same total that SaveFileToStream copies, so the
  // reader knows where the data ends and the trailer begins.
  MakeMftStreamHeader(volume.GetMFTRecord()->FileSize, volume.FVolData, volume.FDriveLetter,
                      header);
  dest.write(reinterpret_cast<const char*>(header), sizeof header);
  if (!dest) throw std::runtime_error("Could not write the MFT dump stream");
  volume.SaveFileToStream(*volume.GetMFTRecord(), dest);
}

std::unique_ptr<TNTFS_FILES> TNTFS_FILES::CreateFromDumpStream(
    std::unique_ptr<TMftStreamInput> stream, const std::string& source) {
  auto files = std::make_unique<TNTFS_FILES>();
  files->FSource = source;
  files->FMFTStream = std::move(stream);
  files->FRootName = FileNameToUtf16(LiveVolumeRoot(source).name);
  return files;
}

bool TNTFS_FILES::OpenDumpStream() {
  uint8_t header[kMftStreamHeaderBytes];
  int error = 0;
  const size_t got = FMFTStream->Read(header, sizeof header, &error);
  uint64_t mft_bytes = 0;
  char letter = 0;
  // A short read fails like a bad header.
  const bool parsed =
      got == sizeof header && ParseMftStreamHeader(header, mft_bytes, FVolData, letter);
  if (parsed) {
    DebugLog("MFT dump stream: " + std::to_string(mft_bytes) + " bytes of MFT data");
    FMFTFileSize = mft_bytes;
    FVOLDATAFLAG = true;
    FVOLDATADRIVELETTER = letter;
    FBytesPerCluster = FVolData.BytesPerCluster;
    // Disk figures from the volume data, unless a mounted volume's statvfs gave them.
    if (FTotalBytes == 0) {
      // Negative cluster counts are clamped to zero before multiplying.
      FTotalBytes = static_cast<uint64_t>(std::max<int64_t>(FVolData.TotalClusters, 0)) *
                    FVolData.BytesPerCluster;
      FFreeBytes = static_cast<uint64_t>(std::max<int64_t>(FVolData.FreeClusters, 0)) *
                   FVolData.BytesPerCluster;
    }
    return true;
  }
  // A producer that failed (refused authorisation, an unreadable device) sends nothing; its
  // reason says more than the missing header.
  if (!Cancelled()) FMFTStream->Cancel();
  const std::string reason = FMFTStream->Finish();
  // After a cancellation no error is set.
  if (!Cancelled()) SetError(!reason.empty() ? reason : kMftStreamNotADump);
  return false;
}

void TNTFS_FILES::FinishDumpStream(uint64_t consumed, bool complete) {
  // In these cases the producer is stopped. Its own reason is used when it gives one; a
  // cancellation or an earlier error sets nothing more.
  if (Cancelled() || WasError || !complete) {
    // Nothing more is wanted from the producer.
    FMFTStream->Cancel();
    const std::string reason = FMFTStream->Finish();
    if (Cancelled() || WasError) return;
    SetError(!reason.empty() ? reason : kMftStreamEndedEarly);
    return;
  }
  const char* problem = nullptr;
  uint8_t trailer[kDumpTrailerBytes];
  uint8_t expected[kDumpTrailerBytes];
  MakeDumpTrailer(FVolData, FVOLDATADRIVELETTER, expected);
  int error = 0;
  uint8_t extra = 0;
  // The MFT data the caller did not consume is read and dropped; min keeps the skip at 0 when
  // consumed exceeds the size. For example, with 1,048,576 data bytes and 1,000,000 consumed,
  // 48,576 bytes are skipped before the trailer is read.
  if (!SkipStream(*FMFTStream, FMFTFileSize - std::min(consumed, FMFTFileSize)) ||
      FMFTStream->Read(trailer, sizeof trailer, &error) != sizeof trailer) {
    problem = kMftStreamEndedEarly;
  } else if (std::memcmp(trailer, expected, sizeof trailer) != 0 ||
             FMFTStream->Read(&extra, 1, &error) != 0) {
    problem = kMftStreamMalformedEnd;
  }
  // The producer is cancelled only on a problem, so a well-formed stream's producer ends by
  // itself.
  if (problem != nullptr) FMFTStream->Cancel();
  const std::string reason = FMFTStream->Finish();
  // The producer's reason takes precedence over the problem found here.
  if (!reason.empty()) {
    SetError(reason);
  } else if (problem != nullptr) {
    SetError(problem);
  }
}

}  // namespace quarvel
