// The update sequence ("fixup") of NTFS multi-sector structures. Before a record is written,
// NTFS copies the last two bytes of every 512-byte stride into the update sequence array and
// puts the update sequence number there instead; a stride whose end does not hold that
// number was not written together with the others (a torn write).
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarvel {

enum class TFixupResult {
  kApplied,   // every stride inside the record checked and restored (or none protected)
  kTorn,      // a stride end does not hold the update sequence number
  kBadArray,  // the update sequence array does not lie inside the record
};

// Checks the end of every stride inside the record against the update sequence number and,
// when all match, restores them from the array. Strides the array claims beyond the record
// are ignored; a count of 0 means the record is stored fixed up already. On any result but
// kApplied the record is left unchanged.
TFixupResult ApplyFixup(uint8_t* record, size_t record_size);

}  // namespace quarvel
