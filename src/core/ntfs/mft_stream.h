// The MFT dump stream: what a headless dump writes to standard output ("/dumpmftfile=-"),
// read by the elevated-helper source while it arrives.
//
// A dump file ends with its trailer (the volume data), but a reader of a pipe needs the
// record size and the record count before the first record. The stream therefore starts
// with a header that carries the trailer and the size of the MFT data; after it comes the
// dump file itself, byte for byte:
//
//   offset 0      "QVMFTSTR"
//   8             F, the bytes of MFT data that follow (UInt64, little-endian)
//   16            the 105-byte dump trailer ("VOLDATA2", volume data, drive letter)
//   121           the dump file: F bytes of MFT data, then the same 105-byte trailer
//
// Stripping the first 121 bytes leaves a dump file, which is how the window saves a dump it
// received this way. The trailer at the end is kept because it proves the stream complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>

#include "core/model/ntfs_files.h"

namespace quarvel {

inline constexpr size_t kDumpTrailerBytes = 105;

// Message ids: a stream that is not a dump stream, one that ends before its MFT data and
// trailer are complete, and one whose end is not the trailer its header announced.
extern const char* const kMftStreamNotADump;
extern const char* const kMftStreamEndedEarly;
extern const char* const kMftStreamMalformedEnd;
inline constexpr size_t kMftStreamHeaderBytes = 16 + kDumpTrailerBytes;

// The 105-byte dump trailer: "VOLDATA2", the volume data and the drive letter ('C' when the
// source has none).
void MakeDumpTrailer(const TNTFS_VOLUME_DATA_BUFFER& volume, char drive_letter,
                     uint8_t trailer[kDumpTrailerBytes]);

// The stream header for `mft_bytes` of MFT data of a volume.
void MakeMftStreamHeader(uint64_t mft_bytes, const TNTFS_VOLUME_DATA_BUFFER& volume,
                         char drive_letter, uint8_t header[kMftStreamHeaderBytes]);

// Reads a stream header. False when it is not one (wrong marker, impossible record size).
bool ParseMftStreamHeader(const uint8_t header[kMftStreamHeaderBytes], uint64_t& mft_bytes,
                          TNTFS_VOLUME_DATA_BUFFER& volume, char& drive_letter);

// Writes the whole stream of a live volume (CreateVolume) to dest: header, the dump
// (SaveFileToStream) and its trailer. Throws std::runtime_error like SaveFileToStream.
void SaveMftStream(TNTFS_FILES& volume, std::ostream& dest);

}  // namespace quarvel
