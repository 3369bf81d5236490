#include "core/model/record_arena.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/platform/page_warmer.h"

namespace quarvel {
namespace {

bool AllZero(const TMFT_RECORD& record) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  for (size_t i = 0; i < sizeof(TMFT_RECORD); ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

// Enough records to pass the point where the arena starts warming pages ahead (a few
// megabytes), many times over.
constexpr uint32_t kManyRecords = 400'000;

TEST(RecordArenaTest, RecordsPastTheWarmedPagesAreZeroAndNumberedInOrder) {
  RecordArena arena;
  for (int round = 0; round < 2; ++round) {  // the second round reuses the reset arena
    SCOPED_TRACE(round);
    for (uint32_t i = 0; i < kManyRecords; ++i) {
      PMFT_RECORD record = arena.NewRecord();
      ASSERT_TRUE(AllZero(*record)) << "record " << i;
      ASSERT_EQ(arena.IndexOf(record), i);
      // Written at once, as every source does, possibly while the next pages are warmed.
      record->RecNo = i;
      record->FileSize = uint64_t{i} * 3;
    }
    ASSERT_EQ(arena.RecordCount(), kManyRecords);
    for (uint32_t i = 0; i < kManyRecords; i += 997) {
      EXPECT_EQ(arena.RecordAt(i)->RecNo, i);
      EXPECT_EQ(arena.RecordAt(i)->FileSize, uint64_t{i} * 3);
    }
    arena.Reset();
    EXPECT_EQ(arena.RecordCount(), 0u);
  }
}

// A mapping of `pages` pages, unmapped at the end of the test.
struct Mapping {
  explicit Mapping(size_t pages) : size(pages * static_cast<size_t>(::sysconf(_SC_PAGESIZE))) {
    void* at = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    data = at == MAP_FAILED ? nullptr : static_cast<unsigned char*>(at);
  }
  ~Mapping() {
    if (data != nullptr) ::munmap(data, size);
  }
  size_t Resident() const {
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> in_core(size / page);
    if (::mincore(data, size, in_core.data()) != 0) return 0;
    size_t resident = 0;
    for (unsigned char c : in_core) resident += c & 1;
    return resident;
  }
  size_t size;
  unsigned char* data;
};

TEST(PageWarmerTest, WarmedPagesArePresentAndKeepTheirContents) {
  if (::madvise(nullptr, 0, MADV_POPULATE_WRITE) != 0 && errno == EINVAL) {
    GTEST_SKIP() << "this kernel cannot populate pages ahead";
  }
  constexpr size_t kPages = 64;
  Mapping mapping(kPages);
  ASSERT_NE(mapping.data, nullptr);
  const size_t page = mapping.size / kPages;
  // Some pages written before, the rest never touched.
  for (size_t p = 0; p < kPages; p += 5) std::memset(mapping.data + p * page, 0x5A, page);
  {
    PageWarmer warmer;
    warmer.Warm(mapping.data, mapping.size / 2);
    warmer.Warm(mapping.data + mapping.size / 2, mapping.size / 2);
    warmer.Wait();
    EXPECT_EQ(mapping.Resident(), kPages);
  }
  for (size_t p = 0; p < kPages; ++p) {
    const unsigned char expected = p % 5 == 0 ? 0x5A : 0;
    for (size_t i = 0; i < page; i += 511) {
      ASSERT_EQ(mapping.data[p * page + i], expected) << "page " << p << " byte " << i;
    }
  }
}

}  // namespace
}  // namespace quarvel
