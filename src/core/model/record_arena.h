// Bump allocation for records and names: millions of small objects that all die together
// when a source is cleared, so one free per chunk instead of one per record.
//
// Records and names live in separate chunks. Record chunks hold records back to back, so
// every record has a dense number (its allocation order) that whole-tree passes use to keep
// per-record state in compact arrays instead of in the records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/model/record.h"

namespace quarvel {

class RecordArena {
 public:
  static constexpr uint32_t kNotFromArena = UINT32_MAX;

  RecordArena() = default;
  ~RecordArena();
  RecordArena(const RecordArena&) = delete;
  RecordArena& operator=(const RecordArena&) = delete;

  // A zero-filled record. Valid until Reset.
  PMFT_RECORD NewRecord();
  // A NUL-terminated copy of name. Valid until Reset.
  char16_t* CopyName(std::u16string_view name);
  // Releases every record and name at once (does not run FreeRecordContents).
  void Reset();
  // Bytes of record and name storage in use (records handed out plus name chunks).
  size_t BytesReserved() const;

  // Records handed out since the last Reset; their numbers are 0 .. RecordCount()-1.
  uint32_t RecordCount() const { return record_count_; }
  // The number of a record of this arena, or kNotFromArena for any other address.
  // chunk_hint is the caller's cache of the chunk last found (start with 0): lookups of
  // records allocated close together then cost one comparison.
  uint32_t IndexOf(const TMFT_RECORD* record, size_t& chunk_hint) const;
  // The record with that number (below RecordCount()).
  PMFT_RECORD RecordAt(uint32_t index) const;

 private:
  struct RecordChunk {
    PMFT_RECORD first;
    uint32_t base;  // number of `first`
  };
  void* AllocateName(size_t bytes);
  void AddRecordChunk();

  std::vector<RecordChunk> record_chunks_;  // in allocation order, each kChunkRecords long
  std::vector<size_t> chunks_by_address_;   // record_chunks_ indexes sorted by `first`
  uint32_t record_count_ = 0;
  uint32_t left_in_chunk_ = 0;

  struct NameChunk {
    std::unique_ptr<std::byte[]> data;
    size_t size;
  };
  std::vector<NameChunk> name_chunks_;
  std::byte* name_cursor_ = nullptr;
  size_t name_left_ = 0;
  size_t name_bytes_ = 0;
};

}  // namespace quarvel
