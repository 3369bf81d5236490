#include <gtest/gtest.h>

#include <cmath>

#include "core/treemap/colors.h"
#include "core/treemap/cushion.h"

namespace quarvel {
namespace {

TColor Grey(int v) {
  return RGBColor(v, v, v);
}

TreemapShading Flat() {
  TreemapShading s;
  s.GradientEnabled = false;
  s.tm_FastDraw = false;
  return s;
}

TreemapShading FlatGray() {
  TreemapShading s = Flat();
  ApplyGrayShading(s);
  return s;
}

TEST(CushionTest, LightVectorIsTheNormalisedDirection) {
  const TreemapShading s;
  const double len = std::sqrt(102.0);
  EXPECT_EQ(s.tm_Lx, static_cast<float>(-1 / len));
  EXPECT_EQ(s.tm_Ly, static_cast<float>(-1 / len));
  EXPECT_EQ(s.tm_Lz, static_cast<float>(10 / len));
  EXPECT_FLOAT_EQ(s.tm_Is, 0.87f);
}

// Flat cushions: every pixel but the last row and column, then the last row and column.
// Rectangles of 5 pixels or fewer in either direction get no darkened edge.
TEST(CushionTest, FlatCushionsAndTheirDarkenedEdge) {
  struct Case {
    const char* name;
    int w, h;
    TreemapShading shading;
    TColor colour;
    int inside, edge;
  };
  const Case cases[] = {
      {"6x6 default grey", 6, 6, Flat(), Grey(72), 91, 76},
      {"40x7 default grey", 40, 7, Flat(), Grey(72), 91, 76},
      {"5x5 default grey", 5, 5, Flat(), Grey(72), 91, 91},
      {"6x5 default grey", 6, 5, Flat(), Grey(72), 91, 91},
      {"5x30 default grey", 5, 30, Flat(), Grey(72), 91, 91},
      {"6x6 grey mode", 6, 6, FlatGray(), kGrayModeColor, 190, 152},
      {"3x9 grey mode", 3, 9, FlatGray(), kGrayModeColor, 190, 190},
      // 255 x 1.27527 saturates.
      {"6x6 white", 6, 6, Flat(), Grey(255), 255, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TreemapBitmap bmp(c.w + 2, c.h + 2);
    RenderCushion(bmp, {1, 1.0f + c.w, 1, 1.0f + c.h}, {}, c.colour, c.shading);
    for (int y = 0; y < c.h + 2; ++y) {
      for (int x = 0; x < c.w + 2; ++x) {
        const bool outside = x == 0 || y == 0 || x == c.w + 1 || y == c.h + 1;
        const bool edge = x == c.w || y == c.h;
        const int want = outside ? 0 : (edge ? c.edge : c.inside);
        ASSERT_EQ(bmp.Pixel(x, y), Grey(want)) << "at " << x << "," << y;
      }
    }
  }
}

// Reference values of the shading with the one-step reciprocal square root, worked out
// independently in single precision. An exact square root gives (205,205,205) for the flat
// top surface and (178,253,75) at the corner of the ridged one.
TEST(CushionTest, ShadedPixelsMatchTheLightModel) {
  TreemapShading shading;
  shading.tm_FastDraw = false;
  {
    TreemapBitmap bmp(8, 8);
    RenderCushion(bmp, {0, 8, 0, 8}, {}, Grey(141), shading);
    EXPECT_EQ(bmp.Pixel(3, 3), Grey(204));
  }
  // A node one level below a top node: ridges of height tm_H * tm_F over its extent.
  TTM_SURFACE s;
  AddRidge(0, 20, tm_H * tm_F, s.LinX, s.QuadX);
  AddRidge(0, 10, tm_H * tm_F, s.LinY, s.QuadY);
  TreemapBitmap bmp(20, 10);
  RenderCushion(bmp, {0, 20, 0, 10}, s, RGBColor(141, 200, 60), shading);
  struct Px {
    int x, y;
    TColor want;
  };
  const Px pixels[] = {
      {0, 0, RGBColor(178, 252, 75)},  {3, 2, RGBColor(195, 255, 83)},
      {10, 5, RGBColor(202, 255, 86)}, {18, 8, RGBColor(156, 221, 66)},
      {19, 4, RGBColor(140, 199, 59)},  // last column, darkened
      {5, 9, RGBColor(142, 201, 60)},   // last row, darkened
      {19, 9, RGBColor(121, 172, 51)},  // corner
  };
  for (const Px& p : pixels) {
    EXPECT_EQ(bmp.Pixel(p.x, p.y), p.want) << "at " << p.x << "," << p.y;
  }
}

TEST(CushionTest, FastModeCopiesPairsButComputesTheLastColumn) {
  TTM_SURFACE s;
  AddRidge(0, 7, 0.5f, s.LinX, s.QuadX);
  TreemapShading fast;
  TreemapShading full;
  full.tm_FastDraw = false;
  TreemapBitmap a(7, 1), b(7, 1);
  RenderCushion(a, {0, 7, 0, 1}, s, Grey(150), fast);
  RenderCushion(b, {0, 7, 0, 1}, s, Grey(150), full);
  // Pairs (0,1), (2,3), (4,5) share the left pixel's value; column 6 is computed.
  for (int x : {0, 2, 4, 6}) EXPECT_EQ(a.Pixel(x, 0), b.Pixel(x, 0)) << x;
  for (int x : {1, 3, 5}) EXPECT_EQ(a.Pixel(x, 0), a.Pixel(x - 1, 0)) << x;
  EXPECT_NE(b.Pixel(1, 0), b.Pixel(0, 0));  // the surface really varies along the row
  // With six columns the pair (4,5) would end on the last column: both are computed.
  TreemapBitmap c(6, 1), d(6, 1);
  RenderCushion(c, {0, 6, 0, 1}, s, Grey(150), fast);
  RenderCushion(d, {0, 6, 0, 1}, s, Grey(150), full);
  EXPECT_EQ(c.Pixel(4, 0), d.Pixel(4, 0));
  EXPECT_EQ(c.Pixel(5, 0), d.Pixel(5, 0));
}

TEST(CushionTest, PixelRangeOfARectangle) {
  struct Case {
    TctRectangle r;
    int first_x, last_x, first_y, last_y;  // last < first: nothing painted
  };
  const Case cases[] = {
      {{0.4f, 3.6f, 0, 2}, 0, 3, 0, 1}, {{0.6f, 3.4f, 1, 3}, 1, 2, 1, 2},
      {{2, 2.4f, 0, 5}, 2, 1, 0, 4},   // under one pixel wide
      {{2, 3, 4, 4.49f}, 2, 2, 4, 3},  // under one pixel high
      {{-3, 2, -1, 1}, 0, 1, 0, 0},    // clipped at the top left
      {{7, 12, 8, 20}, 7, 9, 8, 9},    // clipped at the bottom right
      {{NAN, 3, 0, 2}, 1, 0, 0, 1},    // not a number: nothing
  };
  for (const Case& c : cases) {
    TreemapBitmap bmp(10, 10);
    RenderCushion(bmp, c.r, {}, Grey(200), Flat());
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 10; ++x) {
        const bool in = x >= c.first_x && x <= c.last_x && y >= c.first_y && y <= c.last_y;
        ASSERT_EQ(bmp.Pixel(x, y) != 0, in) << "rect " << c.r.x1 << "," << c.r.x2 << "," << c.r.y1
                                            << "," << c.r.y2 << " at " << x << "," << y;
      }
    }
  }
}

TEST(CushionTest, RectangleRunningPastTheBitmapIsCutNotReshaded) {
  // A strip may run a few pixels past the right edge of an image: the visible part looks
  // exactly like the same part drawn on a wide enough bitmap, edge shading included.
  TTM_SURFACE s;
  AddRidge(3, 17, 0.3f, s.LinX, s.QuadX);
  AddRidge(2, 12, 0.3f, s.LinY, s.QuadY);
  const TctRectangle r{3, 17, 2, 12};
  TreemapShading shading;  // fast mode on
  TreemapBitmap wide(20, 14), cut(12, 9);
  RenderCushion(wide, r, s, RGBColor(30, 140, 220), shading);
  RenderCushion(cut, r, s, RGBColor(30, 140, 220), shading);
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 12; ++x) ASSERT_EQ(cut.Pixel(x, y), wide.Pixel(x, y)) << x << "," << y;
  }
}

TEST(CushionTest, RidgesNarrowerThanAPixelAddNothing) {
  struct Case {
    float a1, a2, h;
    float lin, quad;
  };
  const Case cases[] = {
      {0, 10, 0.18f, 0.72f, -0.072f}, {4, 6, 0.5f, 10.0f, -1.0f}, {0, 1, 0.25f, 1.0f, -1.0f},
      {0, 0.9f, 0.18f, 0, 0},         {2, 2.99f, 0.18f, 0, 0},    {3, 3, 0.18f, 0, 0},
  };
  for (const Case& c : cases) {
    float lin = 0, quad = 0;
    AddRidge(c.a1, c.a2, c.h, lin, quad);
    EXPECT_FLOAT_EQ(lin, c.lin) << c.a1 << ".." << c.a2;
    EXPECT_FLOAT_EQ(quad, c.quad) << c.a1 << ".." << c.a2;
  }
  // Ridges accumulate.
  float lin = 1, quad = -1;
  AddRidge(0, 10, 0.18f, lin, quad);
  EXPECT_FLOAT_EQ(lin, 1.72f);
  EXPECT_FLOAT_EQ(quad, -1.072f);
}

}  // namespace
}  // namespace quarvel
