/*
 * Checks and undoes the update sequence of an NTFS multi-sector record in place. ApplyFixup first
 * checks that the array lies inside the record, then compares every protected stride end with the
 * sequence number, and writes the saved bytes back only after all of them match.
 */
#include "core/ntfs/update_sequence.h"

#include <algorithm>
#include <cstring>

#include "core/ntfs/ntfs_layout.h"

namespace quarvel {

TFixupResult ApplyFixup(uint8_t* record, size_t record_size) {
  if (record_size < kRecUpdateSequenceCount + 2) return TFixupResult::kBadArray;
  const size_t array_offset = LoadU16(record + kRecUpdateSequenceOffset);
  const size_t count = LoadU16(record + kRecUpdateSequenceCount);
  if (count == 0) return TFixupResult::kApplied;
  // The array: the update sequence number, then one saved pair of bytes per stride.
  if (array_offset < kRecUpdateSequenceCount + 2 || array_offset + 2 * count > record_size) {
    return TFixupResult::kBadArray;
  }
  // The count includes the sequence number itself, so with 512-byte strides a count of 3 on a
  // 1024-byte record protects strides 1 and 2; the min keeps a larger count from reaching past the
  // record.
  const size_t strides = std::min(count - 1, record_size / kUpdateSequenceStride);
  const uint8_t* number = record + array_offset;
  for (size_t i = 1; i <= strides; ++i) {
    if (std::memcmp(record + i * kUpdateSequenceStride - 2, number, 2) != 0) {
      return TFixupResult::kTorn;
    }
  }
  for (size_t i = 1; i <= strides; ++i) {
    std::memcpy(record + i * kUpdateSequenceStride - 2, record + array_offset + 2 * i, 2);
  }
  return TFixupResult::kApplied;
}

}  // namespace quarvel
