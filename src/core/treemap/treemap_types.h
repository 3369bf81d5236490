// Value types of the treemap: colours, rectangles, the cushion surface and the 24-bit
// drawing buffer. No Qt here; the image layer wraps TreemapBitmap in a QImage.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quarvel {

// A colour as 0x00BBGGRR (red in the low byte).
using TColor = uint32_t;

constexpr TColor RGBColor(int r, int g, int b) {
  return static_cast<TColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(TColor c) {
  return static_cast<int>(c & 0xFF);
}
constexpr int GetGValue(TColor c) {
  return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int GetBValue(TColor c) {
  return static_cast<int>((c >> 16) & 0xFF);
}

// A rectangle of the drawing pass in bitmap pixels. Stands for the two-by-two array
// [0,0] = x1 (left), [0,1] = x2 (right), [1,0] = y1 (top), [1,1] = y2 (bottom).
struct TctRectangle {
  float x1 = 0;
  float x2 = 0;
  float y1 = 0;
  float y2 = 0;
  bool operator==(const TctRectangle&) const = default;
};

// The layout rectangle of one tree node: left, top, width, height in bitmap pixels.
struct TTM_NODERECT {
  float x = 0;
  float y = 0;
  float w = 0;
  float h = 0;
  bool operator==(const TTM_NODERECT&) const = default;
};

// Cushion surface of one subtree: z = QuadX*x^2 + LinX*x + QuadY*y^2 + LinY*y (+ const).
// All zero for a top node and for a free-space strip.
struct TTM_SURFACE {
  float LinX = 0;
  float QuadX = 0;
  float LinY = 0;
  float QuadY = 0;
  bool operator==(const TTM_SURFACE&) const = default;
};

// Entries 0..11: the twelve category colours; entry 12: everything else, and the base of
// the background and free-space colours.
using TTM_PALLETE = std::array<TColor, 13>;

// Groups 0..11: comma-separated extensions without dots; entry 12 is always empty.
using TTM_FILEEXTENSIONS = std::array<std::string, 13>;

// A 24-bit top-down bitmap: rows top to bottom, each pixel blue, green, red, rows
// padded to a multiple of 4 bytes (the layout QImage and GDI device-independent bitmaps
// share). Width or height 0 gives an empty bitmap.
class TreemapBitmap {
 public:
  TreemapBitmap() = default;
  TreemapBitmap(int width, int height) { Resize(width, height); }

  void Resize(int width, int height) {
    width_ = width > 0 ? width : 0;
    height_ = height > 0 ? height : 0;
    stride_ = (static_cast<size_t>(width_) * 3 + 3) & ~size_t{3};
    pixels_.assign(stride_ * static_cast<size_t>(height_), 0);
  }

  int Width() const { return width_; }
  int Height() const { return height_; }
  size_t Stride() const { return stride_; }
  uint8_t* ScanLine(int y) { return pixels_.data() + stride_ * static_cast<size_t>(y); }
  const uint8_t* ScanLine(int y) const { return pixels_.data() + stride_ * static_cast<size_t>(y); }
  uint8_t* Bits() { return pixels_.data(); }
  const uint8_t* Bits() const { return pixels_.data(); }

  // The colour of pixel (x, y) as 0x00BBGGRR; the caller keeps (x, y) inside the bitmap.
  TColor Pixel(int x, int y) const {
    const uint8_t* p = ScanLine(y) + static_cast<size_t>(x) * 3;
    return RGBColor(p[2], p[1], p[0]);
  }
  void SetPixel(int x, int y, TColor c) {
    uint8_t* p = ScanLine(y) + static_cast<size_t>(x) * 3;
    p[0] = static_cast<uint8_t>(GetBValue(c));
    p[1] = static_cast<uint8_t>(GetGValue(c));
    p[2] = static_cast<uint8_t>(GetRValue(c));
  }

  // Fills the pixels x1 <= x < x2, y1 <= y < y2, clipped to the bitmap.
  void FillRect(int x1, int y1, int x2, int y2, TColor c);

 private:
  int width_ = 0;
  int height_ = 0;
  size_t stride_ = 0;
  std::vector<uint8_t> pixels_;
};

}  // namespace quarvel
