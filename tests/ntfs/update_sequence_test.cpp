#include "core/ntfs/update_sequence.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace quarvel {
namespace {

// A record as NTFS stores it: the update sequence array at 0x30 holds the number 0xBEEF and
// the true last two bytes of each 512-byte stride; the strides end with the number.
std::vector<uint8_t> StoredRecord(size_t size = 1024, uint16_t count = 3) {
  std::vector<uint8_t> b(size, 0x5A);
  b[0] = 'F', b[1] = 'I', b[2] = 'L', b[3] = 'E';
  b[4] = 0x30, b[5] = 0x00;                      // array offset
  b[6] = static_cast<uint8_t>(count), b[7] = 0;  // number plus one entry per stride
  b[0x30] = 0xEF, b[0x31] = 0xBE;                // the update sequence number
  for (size_t i = 1; i < count; ++i) {
    b[0x30 + 2 * i] = static_cast<uint8_t>(0x10 + i);  // saved bytes: 11 21, 12 22, ...
    b[0x31 + 2 * i] = static_cast<uint8_t>(0x20 + i);
    if (i * 512 <= size) b[i * 512 - 2] = 0xEF, b[i * 512 - 1] = 0xBE;
  }
  return b;
}

TEST(UpdateSequence, ChecksEveryStrideAndRestoresOnlyAWholeRecord) {
  struct Case {
    const char* what;
    std::vector<uint8_t> record;
    std::function<void(std::vector<uint8_t>&)> mutate;
    TFixupResult result;
    // After a fix-up: the bytes expected at each stride end (empty: record unchanged).
    std::vector<std::pair<size_t, uint16_t>> stride_ends;
  };
  auto none = [](std::vector<uint8_t>&) {};
  const Case cases[] = {
      {"intact", StoredRecord(), none, TFixupResult::kApplied, {{510, 0x2111}, {1022, 0x2212}}},
      {"second stride torn",
       StoredRecord(),
       [](auto& b) { b[1022] = 0x00; },
       TFixupResult::kTorn,
       {}},
      {"first stride torn",
       StoredRecord(),
       [](auto& b) { b[511] = 0xBF; },
       TFixupResult::kTorn,
       {}},
      {"stored fixed up (count 0)",
       StoredRecord(),
       [](auto& b) { b[6] = 0; },
       TFixupResult::kApplied,
       {}},
      // The array claims 39 strides; only the two inside the record are checked and restored.
      {"more strides than the record holds",
       StoredRecord(1024, 40),
       none,
       TFixupResult::kApplied,
       {{510, 0x2111}, {1022, 0x2212}}},
      // Two strides claimed in a 2048-byte record: the third and fourth stride ends are data
      // and stay as they are (no entry after the array's last one is copied).
      {"fewer strides than the record holds",
       StoredRecord(2048, 3),
       none,
       TFixupResult::kApplied,
       {{510, 0x2111}, {1022, 0x2212}, {1534, 0x5A5A}, {2046, 0x5A5A}}},
      {"a 512-byte record", StoredRecord(512, 2), none, TFixupResult::kApplied, {{510, 0x2111}}},
      {"array offset past the record",
       StoredRecord(),
       [](auto& b) { b[4] = 0xFE, b[5] = 0x03; },
       TFixupResult::kBadArray,
       {}},
      {"array running past the record",
       StoredRecord(),
       [](auto& b) { b[6] = 0xF0, b[7] = 0x01; },
       TFixupResult::kBadArray,
       {}},
      {"array inside the header",
       StoredRecord(),
       [](auto& b) { b[4] = 0x02; },
       TFixupResult::kBadArray,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> record = c.record;
    c.mutate(record);
    const std::vector<uint8_t> before = record;
    EXPECT_EQ(ApplyFixup(record.data(), record.size()), c.result);
    if (c.stride_ends.empty()) {
      EXPECT_EQ(record, before);
      continue;
    }
    for (const auto& [end, value] : c.stride_ends) {
      EXPECT_EQ(record[end] | (record[end + 1] << 8), value) << end;
    }
    // Nothing else changes.
    for (size_t i = 0; i < record.size(); ++i) {
      if (i % 512 < 510) {
        EXPECT_EQ(record[i], before[i]) << i;
      }
    }
  }
}

}  // namespace
}  // namespace quarvel
