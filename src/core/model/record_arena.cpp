#include "core/model/record_arena.h"

#include <cstring>

namespace quarvel {

namespace {
// Large enough that the per-chunk cost vanishes, small enough not to matter for tiny scans.
constexpr size_t kChunkBytes = 1 << 20;
}  // namespace

void* RecordArena::Allocate(size_t bytes, size_t align) {
  size_t pad = (align - reinterpret_cast<uintptr_t>(cursor_) % align) % align;
  if (cursor_ == nullptr || pad + bytes > left_) {
    size_t size = bytes + align > kChunkBytes ? bytes + align : kChunkBytes;
    // Not zero-filled here: NewRecord clears each record and names are written whole.
    chunks_.push_back({std::make_unique_for_overwrite<std::byte[]>(size), size});
    bytes_reserved_ += size;
    cursor_ = chunks_.back().data.get();
    left_ = size;
    pad = (align - reinterpret_cast<uintptr_t>(cursor_) % align) % align;
  }
  void* result = cursor_ + pad;
  cursor_ += pad + bytes;
  left_ -= pad + bytes;
  return result;
}

PMFT_RECORD RecordArena::NewRecord() {
  void* memory = Allocate(sizeof(TMFT_RECORD), alignof(TMFT_RECORD));
  std::memset(memory, 0, sizeof(TMFT_RECORD));
  return static_cast<PMFT_RECORD>(memory);
}

char16_t* RecordArena::CopyName(std::u16string_view name) {
  auto* buffer =
      static_cast<char16_t*>(Allocate((name.size() + 1) * sizeof(char16_t), alignof(char16_t)));
  if (!name.empty()) std::memcpy(buffer, name.data(), name.size() * sizeof(char16_t));
  buffer[name.size()] = 0;
  return buffer;
}

void RecordArena::Reset() {
  chunks_.clear();
  cursor_ = nullptr;
  left_ = 0;
  bytes_reserved_ = 0;
}

}  // namespace quarvel
