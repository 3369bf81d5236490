// Cushion shading: the ridges that nesting adds to a surface and the lit painting of one
// leaf rectangle into the 24-bit bitmap.
#pragma once

#include "core/treemap/treemap_types.h"

namespace quarvel {

// Ridge height handed to a top node (which adds no ridge itself) and the factor each
// nesting level applies to it.
inline constexpr float tm_H = 0.18f;
inline constexpr float tm_F = 0.91f;

// The light model and the painting switches. Grey mode changes tm_Ia, tm_Is, tm_Brightness
// and tm_BrightnessDivisor for one drawing (ApplyGrayShading).
struct TreemapShading {
  float tm_Ia = 0.13f;                // ambient light
  float tm_Is = 1.0f - 0.13f;         // directed light
  float tm_Brightness = 0.88f;        // brightness numerator
  float tm_BrightnessDivisor = 0.6f;  // brightness divisor
  // The light direction (-1, -1, 10) divided by its length: light from the upper left.
  float tm_Lx = -0.0990147543f;
  float tm_Ly = -0.0990147543f;
  float tm_Lz = 0.990147543f;
  // Every other pixel of a row is copied from its left neighbour.
  bool tm_FastDraw = true;
  // Off: flat cushions (every pixel shaded as c = 0.85).
  bool GradientEnabled = true;
};

// Grey mode's light: g equals the shade c.
void ApplyGrayShading(TreemapShading& shading);

// Adds a parabolic ridge of height parameter h over [a1, a2] to one direction of a surface
// (Lin, Quad = LinX, QuadX or LinY, QuadY). An interval narrower than one pixel adds nothing.
void AddRidge(float a1, float a2, float h, float& lin, float& quad);

// Paints the pixels of r (columns Trunc(x1 + 0.5) .. Trunc(x2 - 0.5), rows likewise, both
// inclusive) as a cushion of the surface in the colour. Pixels outside the bitmap are left
// out; a rectangle larger than 5 pixels both ways has its last column and row darkened
// to 80 % shade.
void RenderCushion(TreemapBitmap& bitmap, const TctRectangle& r, const TTM_SURFACE& s,
                   TColor colour, const TreemapShading& shading);

}  // namespace quarvel
