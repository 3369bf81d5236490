#include "core/treemap/cushion.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace quarvel {
namespace {

// Trunc of a pixel coordinate, kept inside the int range for any number.
int TruncCoord(float v) {
  if (v < -1.0e9f) return -1000000000;
  if (v > 1.0e9f) return 1000000000;
  return static_cast<int>(v);
}

// The one-step reciprocal square root approximation: the bit-pattern first guess, then one
// Newton step in double precision.
double FastReciprocalSqrt(float x) {
  const uint32_t bits = std::bit_cast<uint32_t>(x);
  const float y0 = std::bit_cast<float>(0x5F3759DFu - (bits >> 1));
  const double y = y0;
  return y * (1.5 - 0.5 * static_cast<double>(x) * y * y);
}

uint8_t ShadeChannel(int channel, float g) {
  const float v = static_cast<float>(channel) * g;
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint8_t>(v);
}

}  // namespace

void ApplyGrayShading(TreemapShading& shading) {
  shading.tm_Brightness = 1;
  shading.tm_BrightnessDivisor = 1;
  shading.tm_Ia = 0;
  shading.tm_Is = 1;
}

void AddRidge(float a1, float a2, float h, float& lin, float& quad) {
  const float extent = a2 - a1;
  if (std::trunc(extent) == 0.0f || std::isnan(extent)) return;
  const float k = 4.0f * h / extent;
  lin += k * (a2 + a1);
  quad -= k;
}

void RenderCushion(TreemapBitmap& bitmap, const TctRectangle& r, const TTM_SURFACE& s,
                   TColor colour, const TreemapShading& shading) {
  if (std::isnan(r.x1) || std::isnan(r.x2) || std::isnan(r.y1) || std::isnan(r.y2)) return;
  const int i0 = TruncCoord(r.x1 + 0.5f);
  const int i1 = TruncCoord(r.x2 - 0.5f);
  const int j0 = TruncCoord(r.y1 + 0.5f);
  const int j1 = TruncCoord(r.y2 - 0.5f);
  if (i1 < i0 || j1 < j0) return;
  // Only the part inside the bitmap is painted; the shading still follows the whole range
  // (the darkened edge is where the rectangle ends, not where the bitmap does).
  const int last_col = std::min(i1, bitmap.Width() - 1);
  const int first_row = std::max(j0, 0);
  const int last_row = std::min(j1, bitmap.Height() - 1);
  if (last_col < 0 || i0 > last_col || first_row > last_row) return;
  // Columns are shaded in pairs from i0 on in fast mode, so a left edge outside the bitmap
  // starts on the pair that reaches column 0.
  int first_col = i0;
  if (first_col < 0) first_col = shading.tm_FastDraw ? -((-first_col) & 1) : 0;

  const float u = (j1 - j0 < 5 || i1 - i0 < 5) ? 1.0f : 0.8f;
  const float k = shading.tm_Brightness / shading.tm_BrightnessDivisor;
  const int red = GetRValue(colour), green = GetGValue(colour), blue = GetBValue(colour);

  for (int j = first_row; j <= last_row; ++j) {
    const float ny = -(2.0f * s.QuadY * (static_cast<float>(j) + 0.5f) + s.LinY);
    const float d = ny * ny + 1.0f;
    const float e = ny * shading.tm_Ly + shading.tm_Lz;
    uint8_t* line = bitmap.ScanLine(j);
    int i = first_col;
    while (i <= last_col) {
      float c;
      if (shading.GradientEnabled) {
        const float nx = -(2.0f * s.QuadX * (static_cast<float>(i) + 0.5f) + s.LinX);
        const float len2 = nx * nx + d;
        c = static_cast<float>(static_cast<double>(nx * shading.tm_Lx + e) *
                               FastReciprocalSqrt(len2));
        if (c > 1.0f) c = 1.0f;
      } else {
        c = 0.85f;
      }
      if (i == i1 || j == j1) c *= u;
      const float g = (shading.tm_Is * c + shading.tm_Ia) * k;
      const uint8_t b8 = ShadeChannel(blue, g);
      const uint8_t g8 = ShadeChannel(green, g);
      const uint8_t r8 = ShadeChannel(red, g);
      if (i >= 0) {
        uint8_t* p = line + static_cast<size_t>(i) * 3;
        p[0] = b8;
        p[1] = g8;
        p[2] = r8;
      }
      if (shading.tm_FastDraw && i + 1 < i1) {
        if (i + 1 <= last_col) {
          uint8_t* p = line + static_cast<size_t>(i + 1) * 3;
          p[0] = b8;
          p[1] = g8;
          p[2] = r8;
        }
        i += 2;
      } else {
        i += 1;
      }
    }
  }
}

}  // namespace quarvel
