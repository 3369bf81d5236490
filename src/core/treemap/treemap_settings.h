// The treemap colour settings: palette, extension groups and colouring mode, as the
// settings file keeps them in the main window's section.
#pragma once

#include "core/treemap/colors.h"

namespace quarvel {

class SettingsFile;

struct TreemapColorSettings {
  TTM_PALLETE tm_pallete = DefaultTreemapPalette();
  TTM_FILEEXTENSIONS tm_fileextensions = DefaultTreemapFileExtensions();
  bool bColorBySize = true;
};

// Reads "color0" ... "color12", "tmfileextensions1" ... "tmfileextensions12" (into groups
// 0..11; group 12 stays empty) and "treemapcolorbysize"; missing keys give the defaults.
TreemapColorSettings LoadTreemapColors(const SettingsFile& settings);

// Writes the same keys.
void SaveTreemapColors(SettingsFile& settings, const TreemapColorSettings& colors);

}  // namespace quarvel
