/*
 * Counts what an MFT run could not use into the source's TScanGaps. Corrupt records give one gap
 * each, with repeated record numbers ignored. Unread records that arrive in consecutive numbers
 * with the same reason are merged into one pending range. That range is only counted and
 * remembered when a non-adjacent call or Flush closes it, so Counted sees it only after Flush.
 */
#include "core/ntfs/mft_gaps.h"

#include <fmt/format.h>

namespace quarvel {

void TMftGapCounter::Corrupt(uint64_t recno, std::string_view reason) {
  if (!corrupt_.insert(recno).second) return;
  gaps_.Add(TGapKind::kCorruptRecord, fmt::format("MFT record {}: {}", recno, reason));
}

void TMftGapCounter::Unread(uint64_t first, uint64_t count, std::string_view reason) {
  if (count == 0) return;
  // A call extends the pending range only when it starts right after it with the same reason: (10,
  // 5) followed by (15, 3) becomes (10, 8).
  if (pending_.count != 0 && pending_.first + pending_.count == first &&
      pending_.reason == reason) {
    pending_.count += count;
    return;
  }
  Flush();
  pending_ = {first, count, std::string(reason)};
}

void TMftGapCounter::Flush() {
  if (pending_.count == 0) return;
  Count(pending_);
  unread_.push_back(std::move(pending_));
  pending_ = {};
}

void TMftGapCounter::Count(const Range& range) {
  const std::string detail = range.count == 1
                                 ? fmt::format("MFT record {}: {}", range.first, range.reason)
                                 : fmt::format("MFT records {} to {}: {}", range.first,
                                               range.first + range.count - 1, range.reason);
  gaps_.Add(TGapKind::kUnreadRecord, detail, static_cast<int64_t>(range.count));
}

bool TMftGapCounter::Counted(uint64_t recno) const {
  if (corrupt_.contains(recno)) return true;
  for (const Range& range : unread_) {
    // The comparison is written as a difference so that first + count cannot overflow.
    if (recno >= range.first && recno - range.first < range.count) return true;
  }
  return false;
}

}  // namespace quarvel
