// How many records a file list will give, guessed from its first block: the lists that hold
// every record are then sized once instead of growing by copying as the rows arrive.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace quarvel {

// total_bytes scaled by the share of `mark` bytes (one per record: a line end, an object's
// opening brace) in `sample`, with an eighth more for rows longer than those sampled
// later; 0 when the sample says nothing.
inline uint64_t EstimateRecords(uint64_t total_bytes, std::string_view sample, char mark) {
  if (sample.empty() || total_bytes == 0) return 0;
  const auto marks = static_cast<uint64_t>(std::count(sample.begin(), sample.end(), mark));
  if (marks == 0) return 0;
  const double per_byte = static_cast<double>(marks) / static_cast<double>(sample.size());
  return static_cast<uint64_t>(static_cast<double>(total_bytes) * per_byte * 1.125) + 16;
}

}  // namespace quarvel
