// Bump allocation for records and names: millions of small objects that all die together
// when a source is cleared, so one free per chunk instead of one per record.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "core/model/record.h"

namespace quarvel {

class RecordArena {
 public:
  RecordArena() = default;
  RecordArena(const RecordArena&) = delete;
  RecordArena& operator=(const RecordArena&) = delete;

  // A zero-filled record. Valid until Reset.
  PMFT_RECORD NewRecord();
  // A NUL-terminated copy of name. Valid until Reset.
  char16_t* CopyName(std::u16string_view name);
  // Releases every record and name at once (does not run FreeRecordContents).
  void Reset();
  size_t BytesReserved() const { return bytes_reserved_; }

 private:
  void* Allocate(size_t bytes, size_t align);

  struct Chunk {
    std::unique_ptr<std::byte[]> data;
    size_t size;
  };
  std::vector<Chunk> chunks_;
  std::byte* cursor_ = nullptr;
  size_t left_ = 0;
  size_t bytes_reserved_ = 0;
};

}  // namespace quarvel
