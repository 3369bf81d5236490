#include "core/model/record_arena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace quarvel {

namespace {

// The records live in memory of our own mapping, which the leak checker does not search for
// pointers unless told: without this, the lists the records point to would be reported as
// leaked by a run that leaves its result to the operating system at exit.
void ShowToLeakChecker(void* range, size_t size, bool add) {
#if defined(__SANITIZE_ADDRESS__)
  if (add) {
    __lsan_register_root_region(range, size);
  } else {
    __lsan_unregister_root_region(range, size);
  }
#else
  (void)range;
  (void)size;
  (void)add;
#endif
}

// Address space reserved for the records of one source: 64 GiB, room for 370 million
// records. Reserving costs no memory; only the part in use is made accessible (in steps of
// kCommitStep), and pages take memory once touched. Where less address space may be taken
// (a limit on it), the reservation halves down to kSmallestReservation.
constexpr size_t kReservation = size_t{1} << 36;
constexpr size_t kSmallestReservation = size_t{1} << 26;
constexpr size_t kCommitStep = size_t{8} << 20;
// Once a source has outgrown this much, it is a large one: the unit of large pages ahead of
// the last record is handed to the warmer while the writer fills the current one. Small
// sources never pay for pages they would not use.
constexpr size_t kWarmAfterBytes = kCommitStep;
constexpr size_t kWarmUnit = size_t{2} << 20;
// Name chunks: large enough that the per-chunk cost vanishes.
constexpr size_t kNameChunkBytes = 1 << 20;

}  // namespace

RecordArena::~RecordArena() {
  Reset();
}

void RecordArena::Reserve() {
  for (size_t size = kReservation; size >= kSmallestReservation; size /= 2) {
    void* range =
        ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (range == MAP_FAILED) continue;
    // Sweeps over the records stream through the range; large pages save most of the page
    // faults and TLB misses of a million-record scan. Only advice: ignored where unsupported.
    ::madvise(range, size, MADV_HUGEPAGE);
    records_ = static_cast<PMFT_RECORD>(range);
    reserved_bytes_ = size;
    ShowToLeakChecker(range, size, true);
    return;
  }
  throw std::bad_alloc();
}

bool RecordArena::Commit() {
  const size_t step = std::min(kCommitStep, reserved_bytes_ - committed_bytes_);
  if (step == 0) return false;  // the reservation is full
  if (::mprotect(reinterpret_cast<std::byte*>(records_) + committed_bytes_, step,
                 PROT_READ | PROT_WRITE) != 0) {
    return false;
  }
  committed_bytes_ += step;
  return true;
}

void RecordArena::Grow(size_t end) {
  while (committed_bytes_ < end) {
    if (!Commit()) throw std::bad_alloc();
  }
  // The warm unit after the one the record ends in.
  const size_t unit_end = (end + kWarmUnit - 1) / kWarmUnit * kWarmUnit;
  if (end > kWarmAfterBytes) {
    const size_t ahead = unit_end + kWarmUnit;
    // Pages ahead are only advice: a reservation that ends, or a refused step, warms less.
    while (committed_bytes_ < ahead && Commit()) {
    }
    const size_t from = std::max(warmed_bytes_, unit_end);
    const size_t to = std::min(ahead, committed_bytes_);
    if (to > from) {
      warmer_.Warm(reinterpret_cast<std::byte*>(records_) + from, to - from);
      warmed_bytes_ = to;
    }
  }
  grow_at_ = std::min(unit_end, committed_bytes_);
}

PMFT_RECORD RecordArena::NewRecord() {
  if (records_ == nullptr) Reserve();
  const size_t end = (size_t{record_count_} + 1) * sizeof(TMFT_RECORD);
  if (end > grow_at_) Grow(end);
  if (record_count_ == kNotFromArena - 1) throw std::bad_alloc();
  // Never handed out before: the range's pages are still zero.
  return records_ + record_count_++;
}

void* RecordArena::AllocateName(size_t bytes) {
  // Every name starts at an even address: wide units need it, and a record marks narrow
  // units in bit 0 of their address.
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

RecordName RecordArena::CopyName(std::u16string_view name) {
  if (FitsNarrow(name)) {
    auto* buffer = static_cast<char8_t*>(AllocateName(name.size()));
    std::copy(name.begin(), name.end(), buffer);
    return {buffer, name.size()};
  }
  auto* buffer = static_cast<char16_t*>(AllocateName(name.size() * sizeof(char16_t)));
  std::memcpy(buffer, name.data(), name.size() * sizeof(char16_t));
  return {buffer, name.size()};
}

RecordName RecordArena::CopyName(RecordName name) {
  if (name.IsNull()) return {};
  return name.Visit([this](auto units) {
    if constexpr (std::is_same_v<decltype(units), Latin1View>)
      return CopyNarrowName(units);
    else
      return CopyName(units);
  });
}

RecordName RecordArena::CopyNarrowName(Latin1View units) {
  auto* buffer = static_cast<char8_t*>(AllocateName(units.size()));
  if (!units.empty()) std::memcpy(buffer, units.data(), units.size());
  return {buffer, units.size()};
}

size_t RecordArena::BytesReserved() const {
  return size_t{record_count_} * sizeof(TMFT_RECORD) + name_bytes_;
}

void RecordArena::Reset() {
  if (records_ != nullptr) {
    warmer_.Wait();  // no page of the range may be populated after it is unmapped
    ShowToLeakChecker(records_, reserved_bytes_, false);
    ::munmap(records_, reserved_bytes_);
  }
  records_ = nullptr;
  reserved_bytes_ = 0;
  committed_bytes_ = 0;
  warmed_bytes_ = 0;
  grow_at_ = 0;
  record_count_ = 0;
  name_chunks_.clear();
  name_cursor_ = nullptr;
  name_left_ = 0;
  name_bytes_ = 0;
}

}  // namespace quarvel
