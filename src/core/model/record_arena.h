// Bump allocation for records and names: millions of small objects that all die together
// when a source is cleared, so one release for all of them instead of one per record.
//
// Records live back to back in one reserved address range, apart from the names: a record's
// number is its allocation order, computed from its address, so whole-tree passes can sweep
// the records in memory order and keep per-record state in compact arrays indexed by it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/model/record.h"
#include "core/platform/page_warmer.h"

namespace quarvel {

class RecordArena {
 public:
  static constexpr uint32_t kNotFromArena = UINT32_MAX;

  RecordArena() = default;
  ~RecordArena();
  RecordArena(const RecordArena&) = delete;
  RecordArena& operator=(const RecordArena&) = delete;

  // A zero-filled record. Valid until Reset. Throws std::bad_alloc when no memory is left.
  PMFT_RECORD NewRecord();
  // A copy of name, narrow when every unit fits a byte. Valid until Reset.
  RecordName CopyName(std::u16string_view name);
  RecordName CopyName(RecordName name);
  // A copy of units that are known to fit a byte each (Latin-1, such as ASCII).
  RecordName CopyNarrowName(Latin1View units);
  // Releases every record and name at once (does not run FreeRecordContents).
  void Reset();
  // Bytes of record and name storage in use (records handed out plus name chunks).
  size_t BytesReserved() const;

  // Records handed out since the last Reset; their numbers are 0 .. RecordCount()-1.
  uint32_t RecordCount() const { return record_count_; }
  // The number of a record of this arena, or kNotFromArena for any other address.
  uint32_t IndexOf(const TMFT_RECORD* record) const {
    const auto offset = reinterpret_cast<uintptr_t>(record) - reinterpret_cast<uintptr_t>(records_);
    if (records_ == nullptr || offset % sizeof(TMFT_RECORD) != 0) return kNotFromArena;
    const uintptr_t index = offset / sizeof(TMFT_RECORD);
    return index < record_count_ ? static_cast<uint32_t>(index) : kNotFromArena;
  }
  // The record with that number (below RecordCount()).
  PMFT_RECORD RecordAt(uint32_t index) const { return records_ + index; }
  // PrefetchRecord for the record with that number; any number is allowed (one past the end
  // asks for the last record again). Without a branch: GCC 12 drops a prefetch that is
  // guarded by one.
  void Prefetch(uint32_t index, size_t bytes) const {
    PrefetchRecord(records_ + std::min(index, record_count_ - 1), bytes);
  }

 private:
  void Reserve();
  // Makes the next step of the range accessible; false when the reservation is full or the
  // system refuses.
  bool Commit();
  // Called when the record ending at `end` lies beyond grow_at_: commits what it needs and
  // warms the pages ahead of it.
  void Grow(size_t end);
  void* AllocateName(size_t bytes);

  PMFT_RECORD records_ = nullptr;  // start of the reserved range
  size_t reserved_bytes_ = 0;
  size_t committed_bytes_ = 0;  // usable from the start of the range
  size_t warmed_bytes_ = 0;     // handed to warmer_ up to here
  size_t grow_at_ = 0;          // NewRecord calls Grow for a record ending beyond this
  uint32_t record_count_ = 0;

  struct NameChunk {
    std::unique_ptr<std::byte[]> data;
    size_t size;
  };
  std::vector<NameChunk> name_chunks_;
  std::byte* name_cursor_ = nullptr;
  size_t name_left_ = 0;
  size_t name_bytes_ = 0;

  PageWarmer warmer_;  // declared last: destroyed, and so waited for, before anything else
};

}  // namespace quarvel
