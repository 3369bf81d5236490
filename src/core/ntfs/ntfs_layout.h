// The on-disk layout of NTFS as the engine reads it: little-endian loads from any byte
// position, and the offsets of the fields inside the boot sector, a file record, its
// attributes and their values. Every reader of raw NTFS bytes uses these names.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quarvel {

// ---- Little-endian loads (unaligned; a plain load on little-endian hosts).
template <typename T>
inline T LoadLe(const uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof(T));
  if constexpr (std::endian::native == std::endian::big) {
    T swapped = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
      swapped = static_cast<T>((swapped << 8) | ((value >> (8 * i)) & 0xFF));
    value = swapped;
  }
  return value;
}
inline uint16_t LoadU16(const uint8_t* p) {
  return LoadLe<uint16_t>(p);
}
inline uint32_t LoadU32(const uint8_t* p) {
  return LoadLe<uint32_t>(p);
}
inline uint64_t LoadU64(const uint8_t* p) {
  return LoadLe<uint64_t>(p);
}

// ---- Boot sector
inline constexpr size_t kBootOemId = 0x03;  // "NTFS    "
inline constexpr size_t kBootBytesPerSector = 0x0B;
inline constexpr size_t kBootSectorsPerCluster = 0x0D;
inline constexpr size_t kBootTotalSectors = 0x28;
inline constexpr size_t kBootMftLcn = 0x30;
inline constexpr size_t kBootMftMirrorLcn = 0x38;
inline constexpr size_t kBootClustersPerRecord = 0x40;  // signed: negative = 2^-n bytes
inline constexpr size_t kBootSerialNumber = 0x48;

// ---- File record header
inline constexpr size_t kRecUpdateSequenceOffset = 0x04;
inline constexpr size_t kRecUpdateSequenceCount = 0x06;  // the number plus one entry per stride
inline constexpr size_t kRecFirstAttribute = 0x14;
inline constexpr size_t kRecFlags = 0x16;
inline constexpr size_t kRecBaseReference = 0x20;
inline constexpr size_t kRecHeaderSize = 0x30;  // the fixed part the decoder reads
// The update sequence protects the last two bytes of every stride of this many bytes.
inline constexpr size_t kUpdateSequenceStride = 512;

// ---- Attribute header (common part, then the resident and the non-resident forms)
inline constexpr size_t kAttrType = 0x00;
inline constexpr size_t kAttrLength = 0x04;
inline constexpr size_t kAttrNonResident = 0x08;
inline constexpr size_t kAttrNameLength = 0x09;
inline constexpr size_t kAttrMinHeader = 0x10;
inline constexpr size_t kAttrValueLength = 0x10;  // resident
inline constexpr size_t kAttrValueOffset = 0x14;  // resident
inline constexpr size_t kAttrLowestVcn = 0x10;    // non-resident
inline constexpr size_t kAttrRunListOffset = 0x20;
inline constexpr size_t kAttrDataSize = 0x30;
inline constexpr size_t kAttrInitializedSize = 0x38;
inline constexpr size_t kAttrNonResidentHeader = 0x40;

// ---- Attribute type codes the engine reads
inline constexpr uint32_t kAttrStandardInformation = 0x10;
inline constexpr uint32_t kAttrAttributeList = 0x20;
inline constexpr uint32_t kAttrFileName = 0x30;
inline constexpr uint32_t kAttrData = 0x80;       // $DATA
inline constexpr uint32_t kAttrBitmap = 0xB0;     // $BITMAP (of $MFT: the in-use records)
inline constexpr uint32_t kAttrEnd = 0xFFFFFFFF;  // end of the attribute list

// ---- $STANDARD_INFORMATION value
inline constexpr size_t kSiCreated = 0x00;
inline constexpr size_t kSiModified = 0x08;
inline constexpr size_t kSiAccessed = 0x18;
inline constexpr size_t kSiAttributes = 0x20;
inline constexpr size_t kSiMinSize = 0x24;

// ---- $FILE_NAME value
inline constexpr size_t kFnParent = 0x00;
inline constexpr size_t kFnNameLength = 0x40;
inline constexpr size_t kFnNamespace = 0x41;
inline constexpr size_t kFnName = 0x42;
inline constexpr uint8_t kDosNamespace = 2;

// ---- $ATTRIBUTE_LIST entry
inline constexpr size_t kAlType = 0x00;
inline constexpr size_t kAlLength = 0x04;
inline constexpr size_t kAlFileReference = 0x10;
inline constexpr size_t kAlMinEntry = 0x18;

}  // namespace quarvel
