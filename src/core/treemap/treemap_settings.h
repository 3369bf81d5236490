// The treemap colour settings: palette, extension groups and colouring mode (read from and
// written to the settings file by app/treemap_color_settings.h).
#pragma once

#include "core/treemap/colors.h"

namespace quarvel {

struct TreemapColorSettings {
  TTM_PALLETE tm_pallete = DefaultTreemapPalette();
  TTM_FILEEXTENSIONS tm_fileextensions = DefaultTreemapFileExtensions();
  bool bColorBySize = true;
};

}  // namespace quarvel
