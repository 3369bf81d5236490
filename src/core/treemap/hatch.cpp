#include "core/treemap/hatch.h"

#include <algorithm>
#include <cmath>

namespace quarvel {

void HatchRect(TreemapBitmap& bitmap, const TctRectangle& r, TColor colour, int spacing) {
  if (spacing < 1) return;
  // NaN-safe bounds: a NaN edge yields an empty range.
  const auto edge = [](float v, int limit) {
    if (!(v > 0)) return 0;
    return v < static_cast<float>(limit) ? static_cast<int>(std::lround(v)) : limit;
  };
  const int x1 = edge(r.x1, bitmap.Width());
  const int x2 = edge(r.x2, bitmap.Width());
  const int y1 = edge(r.y1, bitmap.Height());
  const int y2 = edge(r.y2, bitmap.Height());
  for (int y = y1; y < y2; ++y) {
    // The first x of the row on a diagonal: (x + y) % spacing == 0.
    for (int x = x1 + (spacing - (x1 + y) % spacing) % spacing; x < x2; x += spacing) {
      bitmap.SetPixel(x, y, colour);
    }
  }
}

}  // namespace quarvel
