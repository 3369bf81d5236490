// Reading and writing the treemap colour settings in the main window's section of the
// settings file.
#pragma once

#include "core/app/settings.h"
#include "core/treemap/treemap_settings.h"

namespace quarvel {

// Reads "color0" ... "color12", "tmfileextensions1" ... "tmfileextensions12" (into groups
// 0..11; group 12 stays empty) and "treemapcolorbysize"; missing keys give the defaults.
TreemapColorSettings LoadTreemapColors(const SettingsFile& settings);

// Writes the same keys.
void SaveTreemapColors(SettingsFile& settings, const TreemapColorSettings& colors);

}  // namespace quarvel
