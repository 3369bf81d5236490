// What an MFT processing run could not use, counted into the source's TScanGaps: records
// skipped as corrupt (one gap each) and records never read (consecutive numbers with the same
// reason become one range, so a cut image gives one line, not millions).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/model/scan_gaps.h"

namespace quarvel {

class TMftGapCounter {
 public:
  explicit TMftGapCounter(TScanGaps& gaps) : gaps_(gaps) {}
  TMftGapCounter(const TMftGapCounter&) = delete;
  TMftGapCounter& operator=(const TMftGapCounter&) = delete;

  // A record skipped as corrupt. Only one thread at a time may call it (the decoder thread,
  // then the reader for the deferred records).
  void Corrupt(uint64_t recno, std::string_view reason);
  // count records from first on that were never read. Only the reader calls it.
  void Unread(uint64_t first, uint64_t count, std::string_view reason);
  // Counts the pending range of unread records; call when the reading is over.
  void Flush();
  // Whether the record was counted already (after the run).
  bool Counted(uint64_t recno) const;

 private:
  struct Range {
    uint64_t first = 0;
    uint64_t count = 0;
    std::string reason;
  };
  void Count(const Range& range);

  TScanGaps& gaps_;
  std::unordered_set<uint64_t> corrupt_;
  std::vector<Range> unread_;
  Range pending_;
};

}  // namespace quarvel
