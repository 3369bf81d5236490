#include "core/treemap/label_fit.h"

namespace quarvel {
namespace {

bool IsHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

// head with all but `keep` of its code units cut out of the middle, the cut marked by the
// ellipsis; the start gets the extra unit of an odd count.
std::u16string Shortened(std::u16string_view head, size_t keep, std::u16string_view tail) {
  size_t front = (keep + 1) / 2;
  size_t back_start = head.size() - keep / 2;
  if (front > 0 && IsHighSurrogate(head[front - 1])) --front;
  if (back_start < head.size() && IsLowSurrogate(head[back_start])) ++back_start;
  std::u16string text(head.substr(0, front));
  text.push_back(kLabelEllipsis);
  text.append(head.substr(back_start));
  if (!tail.empty()) text.push_back(u' ');
  text.append(tail);
  return text;
}

}  // namespace

std::u16string FitLabelText(std::u16string_view head, std::u16string_view tail, double max_width,
                            const TextMeasure& measure) {
  std::u16string full(head);
  if (!full.empty() && !tail.empty()) full.push_back(u' ');
  full.append(tail);
  if (measure(full) <= max_width) return full;

  // The most units of head that still fit: the width grows with what is kept.
  size_t fits = 0;
  size_t low = 1, high = head.empty() ? 0 : head.size() - 1;
  while (low <= high) {
    const size_t mid = low + (high - low) / 2;
    if (measure(Shortened(head, mid, tail)) <= max_width) {
      fits = mid;
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  return Shortened(head, fits, tail);
}

}  // namespace quarvel
