// Colour swatches of the file types table: a cushion in the extension's treemap colour,
// shaded by the treemap's own cushion code, rendered at device pixels so it stays sharp on
// high-density screens.
#pragma once

#include <QCache>
#include <QHashFunctions>
#include <QImage>
#include <QPixmap>
#include <QSize>

#include "core/treemap/cushion.h"

namespace quarvel {

// A cushion of `device_size` pixels with one ridge across its width and one across its
// height, as a 24-bit image owning its pixels. Empty for an empty size.
QImage RenderCushionSwatch(TColor colour, QSize device_size, const TreemapShading& shading);

// Swatch pixmaps by colour and size, rendered once each.
class CushionSwatchCache {
 public:
  CushionSwatchCache();

  // A pixmap covering `logical_size` at `device_pixel_ratio` (its own ratio set to it).
  QPixmap Swatch(TColor colour, QSize logical_size, qreal device_pixel_ratio);

  // New light settings (gradient on or off) drop every swatch.
  void SetShading(const TreemapShading& shading);
  const TreemapShading& Shading() const { return shading_; }
  void Clear() { cache_.clear(); }

 private:
  struct Key {
    TColor colour;
    QSize logical_size;
    qreal device_pixel_ratio;
    bool operator==(const Key&) const = default;
    friend size_t qHash(const Key& k, size_t seed = 0) {
      return qHashMulti(seed, k.colour, k.logical_size.width(), k.logical_size.height(),
                        k.device_pixel_ratio);
    }
  };
  TreemapShading shading_;
  QCache<Key, QPixmap> cache_;
};

}  // namespace quarvel
