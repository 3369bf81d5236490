// Decoding of raw NTFS file records into TMFT_RECORDs, and their registration in the
// source's lists (tree linking).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/model/ntfs_files.h"
#include "core/ntfs/ntfs_layout.h"

namespace quarvel {

// Records for the additional hard links of one decoded record, keyed by the text "%X%s"
// of (parent record number, name); key lookups ignore case. The records are allocated from
// the source's arena; the list does not own them.
class TLinkList {
 public:
  void Clear() { items_.clear(); }
  bool Contains(const std::u16string& key) const;
  void Add(std::u16string key, PMFT_RECORD record) { items_.emplace_back(std::move(key), record); }
  size_t size() const { return items_.size(); }
  PMFT_RECORD operator[](size_t i) const { return items_[i].second; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<std::pair<std::u16string, PMFT_RECORD>> items_;
};

// What decoding made of one raw record.
enum class TRecordState {
  kDecoded,       // an in-use file record, to be registered
  kNotInUse,      // a file record not in use
  kEmpty,         // all zero bytes: a record never written
  kDeferred,      // an extension record whose base comes later, kept in FOOSFileList
  kBadSignature,  // not a file record ("FILE") although not empty
  kTorn,          // update sequence mismatch: not written as a whole
  kGarbled,       // a header or attribute that does not fit the record
};

// The decoder's answer; true only for a record to be registered.
struct TDecodeResult {
  TRecordState state = TRecordState::kEmpty;
  explicit operator bool() const { return state == TRecordState::kDecoded; }
  // The record holds damage that made the decoder skip it.
  bool Corrupt() const {
    return state == TRecordState::kBadSignature || state == TRecordState::kTorn ||
           state == TRecordState::kGarbled;
  }
};

// Why a record was skipped as corrupt, for messages ("torn write (update sequence
// mismatch)"); empty for the other states.
const char* CorruptRecordReason(TRecordState state);

// Decodes one raw record of FVolData.BytesPerFileRecordSegment bytes, fixed up in place
// unless deferred (a deferred record is stored fixed up). Only an in-use record whose update
// sequence checks out and whose attributes fit the record is decoded; additional hard links
// go to `links`. keep_runs stores the data runs in target.Extra->DataRuns; deferred marks an
// extension record taken from FOOSFileList.
// The target is zero-filled first (its Extra block, if any, is kept and emptied for reuse),
// so it must be a zero-initialised record or one decoded before; names and link records are
// allocated from the source's arena. A record whose base record comes later in the MFT is
// appended to FOOSFileList (kDeferred).
TDecodeResult DecodeFileRecord(TNTFS_FILES& source, uint8_t* buffer, TMFT_RECORD& target,
                               uint64_t recno, TLinkList& links, bool keep_runs, bool deferred);

// Registers a decoded record (or one of its hard-link records when is_link). True when a new
// list entry took the record's data (and name); release is set when that entry was listed
// but not indexed by record number.
bool RegisterRecord(TNTFS_FILES& source, PMFT_RECORD record, bool is_link, bool& release);

// The name of an NTFS source's root folder: the drive letter and a colon (dumps), else the
// mount point or the path of the device or image; empty when the source has none.
std::u16string VolumeRootName(const TNTFS_FILES& source);

// Removes every entry that does not hang below the root (record 5) within 256 levels. Parent
// cycles are cut first and counted in the source's Gaps; one through the root is cut above
// the root, so what hangs below it stays.
void RemoveOrphans(TNTFS_FILES& source);

// Converts an NTFS time stamp (100 ns since 1601-01-01 UTC) to a TDateTime in UTC, to the
// millisecond. Stamps that are no valid file time, or lie beyond 9999-12-31, give
// kNtfsTimeInvalid (1601-01-01 00:00).
TDateTime NtfsTimeToDateTime(uint64_t filetime);
inline constexpr TDateTime kNtfsTimeInvalid = -109205.0;

// What a run list holds: its runs, and the clusters of the non-sparse ones (low 32 bits of
// each length).
struct TRunTotals {
  uint32_t clusters = 0;
  int32_t runs = 0;
};

// Decodes the run list of a non-resident attribute, from start up to end (the end of the
// attribute); with keep_runs the runs replace target.Extra->DataRuns when there is at least
// one (a sparse run is kept with offset 0). The list ends at a zero header, at a size nibble
// above 8, at a length field of 0 bytes, or at a run that would pass end.
TRunTotals DecodeDataRuns(const uint8_t* record, size_t start, size_t end, TMFT_RECORD& target,
                          bool keep_runs);

// Reads the entries of a resident attribute list value (start, length) into
// target.Extra->AttribList. Entries outside the record, an end entry or an
// entry length of 0 end the list.
void DecodeAttributeList(const uint8_t* record, size_t record_size, size_t start, size_t length,
                         TMFT_RECORD& target);

}  // namespace quarvel
