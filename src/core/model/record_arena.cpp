#include "core/model/record_arena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace quarvel {

namespace {

// Records per chunk (12 MB). Chunks are mapped from the system, whose fresh pages are
// zero-filled and only take memory once touched, so a small source costs a few pages.
constexpr uint32_t kChunkRecords = 1 << 16;
constexpr size_t kRecordChunkBytes = size_t{kChunkRecords} * sizeof(TMFT_RECORD);
// Name chunks: large enough that the per-chunk cost vanishes.
constexpr size_t kNameChunkBytes = 1 << 20;

}  // namespace

RecordArena::~RecordArena() {
  Reset();
}

void RecordArena::AddRecordChunk() {
  if (record_count_ > kNotFromArena - kChunkRecords) throw std::length_error("too many records");
  void* memory = ::mmap(nullptr, kRecordChunkBytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  // Whole-tree passes stream through the records; large pages save most of the page faults
  // and TLB misses of a million-record scan. Only advice: ignored where unsupported.
  ::madvise(memory, kRecordChunkBytes, MADV_HUGEPAGE);
  record_chunks_.push_back({static_cast<PMFT_RECORD>(memory), record_count_});
  const size_t index = record_chunks_.size() - 1;
  auto by_first = [this](size_t a, size_t b) {
    return std::less<const TMFT_RECORD*>()(record_chunks_[a].first, record_chunks_[b].first);
  };
  chunks_by_address_.insert(
      std::upper_bound(chunks_by_address_.begin(), chunks_by_address_.end(), index, by_first),
      index);
  left_in_chunk_ = kChunkRecords;
}

PMFT_RECORD RecordArena::NewRecord() {
  if (left_in_chunk_ == 0) AddRecordChunk();
  const RecordChunk& chunk = record_chunks_.back();
  PMFT_RECORD record = chunk.first + (record_count_ - chunk.base);
  ++record_count_;
  --left_in_chunk_;
  // Never handed out before: the mapping's pages are still zero.
  return record;
}

uint32_t RecordArena::IndexOf(const TMFT_RECORD* record, size_t& chunk_hint) const {
  auto inside = [record](const RecordChunk& chunk, uint32_t& index) {
    const std::less<const TMFT_RECORD*> before;
    if (before(record, chunk.first) || !before(record, chunk.first + kChunkRecords)) return false;
    index = chunk.base + static_cast<uint32_t>(record - chunk.first);
    return true;
  };
  uint32_t index = kNotFromArena;
  if (chunk_hint < record_chunks_.size() && inside(record_chunks_[chunk_hint], index)) {
    return index < record_count_ ? index : kNotFromArena;
  }
  // The last chunk starting at or below the address is the only candidate.
  auto after = std::upper_bound(chunks_by_address_.begin(), chunks_by_address_.end(), record,
                                [this](const TMFT_RECORD* address, size_t chunk) {
                                  return std::less<const TMFT_RECORD*>()(
                                      address, record_chunks_[chunk].first);
                                });
  if (after == chunks_by_address_.begin()) return kNotFromArena;
  const size_t chunk = *(after - 1);
  if (!inside(record_chunks_[chunk], index) || index >= record_count_) return kNotFromArena;
  chunk_hint = chunk;
  return index;
}

PMFT_RECORD RecordArena::RecordAt(uint32_t index) const {
  return record_chunks_[index / kChunkRecords].first + index % kChunkRecords;
}

void* RecordArena::AllocateName(size_t bytes) {
  // Names are arrays of char16_t: keep every allocation 2-byte aligned.
  bytes = (bytes + 1) & ~size_t{1};
  if (name_cursor_ == nullptr || bytes > name_left_) {
    const size_t size = std::max(bytes, kNameChunkBytes);
    // Not zero-filled: names are written whole.
    name_chunks_.push_back({std::make_unique_for_overwrite<std::byte[]>(size), size});
    name_bytes_ += size;
    name_cursor_ = name_chunks_.back().data.get();
    name_left_ = size;
  }
  void* result = name_cursor_;
  name_cursor_ += bytes;
  name_left_ -= bytes;
  return result;
}

char16_t* RecordArena::CopyName(std::u16string_view name) {
  auto* buffer = static_cast<char16_t*>(AllocateName((name.size() + 1) * sizeof(char16_t)));
  if (!name.empty()) std::memcpy(buffer, name.data(), name.size() * sizeof(char16_t));
  buffer[name.size()] = 0;
  return buffer;
}

size_t RecordArena::BytesReserved() const {
  return size_t{record_count_} * sizeof(TMFT_RECORD) + name_bytes_;
}

void RecordArena::Reset() {
  for (const RecordChunk& chunk : record_chunks_) ::munmap(chunk.first, kRecordChunkBytes);
  record_chunks_.clear();
  chunks_by_address_.clear();
  record_count_ = 0;
  left_in_chunk_ = 0;
  name_chunks_.clear();
  name_cursor_ = nullptr;
  name_left_ = 0;
  name_bytes_ = 0;
}

}  // namespace quarvel
