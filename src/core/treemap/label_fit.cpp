#include "core/treemap/label_fit.h"

#include <vector>

namespace quarvel {

std::u16string FitLabelText(std::u16string_view head, std::u16string_view tail, double max_width,
                            const TextMeasure& measure) {
  std::u16string full(head);
  if (!full.empty() && !tail.empty()) full.push_back(u' ');
  full.append(tail);
  if (measure(full) <= max_width) return full;

  // Word boundaries of head: a word ends before each blank.
  std::vector<size_t> word_ends;
  for (size_t i = 0; i < head.size(); ++i) {
    if (head[i] == u' ' && i > 0 && head[i - 1] != u' ') word_ends.push_back(i);
  }
  if (!head.empty() && head.back() != u' ') word_ends.push_back(head.size());

  std::u16string text;
  // Keep the first `keep` words, drop the rest of head; the full head was tried above.
  for (size_t keep = word_ends.size(); keep-- > 0;) {
    text.assign(head.substr(0, keep == 0 ? 0 : word_ends[keep - 1]));
    if (!text.empty()) text.push_back(u' ');
    text.append(u"... ");
    text.append(tail);
    if (measure(text) <= max_width) return text;
  }
  text.assign(u"... ");
  text.append(tail);
  return text;
}

}  // namespace quarvel
