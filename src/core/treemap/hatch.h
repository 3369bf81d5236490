// Diagonal hatching over part of the treemap bitmap: the sign of a folder the scan did not
// read (or not completely), drawn over whatever its tile shows.
#pragma once

#include "core/treemap/treemap_types.h"

namespace quarvel {

inline constexpr TColor kTreemapHatchColour = RGBColor(32, 32, 32);
inline constexpr int kTreemapHatchSpacing = 6;

// Sets the pixels of r (x1 <= x < x2, y1 <= y < y2, clipped to the bitmap) that lie on the
// diagonals x + y = k * spacing, rising from left to right, to colour.
void HatchRect(TreemapBitmap& bitmap, const TctRectangle& r, TColor colour,
               int spacing = kTreemapHatchSpacing);

}  // namespace quarvel
