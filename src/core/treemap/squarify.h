// Squarified layout of one folder's children: a pure function from item sizes and an area
// to one rectangle per item. Nothing is stored anywhere else.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/treemap/treemap_types.h"

namespace quarvel {

inline constexpr int kMaxTreemapRows = 1000;              // rows per folder
inline constexpr float kMinTreemapStrip = 0.25f;          // minimum strip thickness, in pixels
inline constexpr double kDegenerateTreemapExtent = 1e-5;  // ignored in the aspect test

// Lays the items out in order (no sorting) as rows: a column at the left edge of the
// remaining area when it is at least as wide as high, else a row along its top. A row grows
// while its worst aspect ratio does not get worse; items whose length or row thickness is
// at most 1e-5 pixel do not count in that ratio. The remaining area shrinks by the row's
// thickness, at least 0.25 pixel; once it is 0.25 pixel thin or less, every later item gets
// that remaining area (too thin to draw). Items beyond the 1000th row get all-zero
// rectangles. Zero sizes are allowed (zero-length rectangles).
//
// `out` must have one entry per size; out[i] is the rectangle of sizes[i].
void SquarifyChildren(std::span<const uint64_t> sizes, const TTM_NODERECT& area,
                      std::span<TTM_NODERECT> out);

std::vector<TTM_NODERECT> SquarifyChildren(std::span<const uint64_t> sizes,
                                           const TTM_NODERECT& area);

}  // namespace quarvel
