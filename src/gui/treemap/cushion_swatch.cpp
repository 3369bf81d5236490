/*
 * Renders a shaded cushion in one colour as a standalone image, and caches pixmaps of it by
 * colour, logical size and pixel ratio. RenderCushionSwatch lays one ridge along each axis over
 * the whole rectangle and lets the treemap's cushion code shade the bitmap. Swatch turns the
 * logical size into device pixels, then returns a cached pixmap or renders and stores a new one.
 * SetShading replaces the light settings and empties the cache, so no swatch keeps the old
 * shading.
 */
#include "gui/treemap/cushion_swatch.h"

#include <cmath>

namespace quarvel {

QImage RenderCushionSwatch(TColor colour, QSize device_size, const TreemapShading& shading) {
  if (device_size.isEmpty()) return {};
  TreemapBitmap bitmap(device_size.width(), device_size.height());
  const TctRectangle r{0, static_cast<float>(device_size.width()), 0,
                       static_cast<float>(device_size.height())};
  TTM_SURFACE surface;
  AddRidge(r.x1, r.x2, tm_H, surface.LinX, surface.QuadX);
  AddRidge(r.y1, r.y2, tm_H, surface.LinY, surface.QuadY);
  RenderCushion(bitmap, r, surface, colour, shading);
  // The bitmap's rows have the layout of Format_BGR888; copy() detaches from its buffer.
  return QImage(bitmap.Bits(), bitmap.Width(), bitmap.Height(),
                static_cast<qsizetype>(bitmap.Stride()), QImage::Format_BGR888)
      .copy();
}

CushionSwatchCache::CushionSwatchCache() : cache_(256) {}

QPixmap CushionSwatchCache::Swatch(TColor colour, QSize logical_size, qreal device_pixel_ratio) {
  // Each axis is rounded on its own: 16x16 at a ratio of 1.5 gives 24x24 device pixels, while 1x1
  // at 0.4 rounds to 0x0 and yields an empty pixmap below.
  const QSize device(static_cast<int>(std::lround(logical_size.width() * device_pixel_ratio)),
                     static_cast<int>(std::lround(logical_size.height() * device_pixel_ratio)));
  if (device.isEmpty()) return {};
  const Key key{colour, logical_size, device_pixel_ratio};
  if (QPixmap* hit = cache_.object(key)) return *hit;
  QPixmap pixmap = QPixmap::fromImage(RenderCushionSwatch(colour, device, shading_));
  pixmap.setDevicePixelRatio(device_pixel_ratio);
  // QCache takes ownership of the heap copy; the caller gets its own QPixmap value.
  cache_.insert(key, new QPixmap(pixmap));
  return pixmap;
}

void CushionSwatchCache::SetShading(const TreemapShading& shading) {
  shading_ = shading;
  cache_.clear();
}

}  // namespace quarvel
