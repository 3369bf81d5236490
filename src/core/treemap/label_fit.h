// Shortening of treemap label texts to a width: the name loses characters from its middle,
// marked by "…", and the last part (the size) always stays whole.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quarvel {

// Width of a text in pixels, as the drawing font measures it.
using TextMeasure = std::function<double(std::u16string_view)>;

inline constexpr char16_t kLabelEllipsis = u'\u2026';

// The label "head tail" when it fits max_width; otherwise the longest "hea…ad tail" that
// fits, keeping the start and the end of head (so a file's extension and a folder's
// separator stay visible); otherwise "… tail" even when that does not fit either (the
// drawing clips it). A surrogate pair is never split.
std::u16string FitLabelText(std::u16string_view head, std::u16string_view tail, double max_width,
                            const TextMeasure& measure);

}  // namespace quarvel
