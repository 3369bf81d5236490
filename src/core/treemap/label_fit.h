// Shortening of treemap label texts to a width: whole words are dropped from the middle and
// replaced by "...", the last word (the size) always stays.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quarvel {

// Width of a text in pixels, as the drawing font measures it.
using TextMeasure = std::function<double(std::u16string_view)>;

// The label "head tail" when it fits max_width; otherwise the longest "w1 ... wk ... tail"
// that fits, keeping the leading words of head (split at blanks) in order; otherwise
// "... tail" even when that does not fit either (the drawing clips it).
std::u16string FitLabelText(std::u16string_view head, std::u16string_view tail, double max_width,
                            const TextMeasure& measure);

}  // namespace quarvel
