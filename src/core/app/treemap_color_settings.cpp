/*
 * Maps the treemap colours to keys in the main section. Load starts from a default-constructed
 * TreemapColorSettings, so every missing key falls back to its default. Save writes the same keys
 * in the same numbering. Group 12 of the extensions is emptied on load and never saved.
 */
#include "core/app/treemap_color_settings.h"

#include <string>

namespace quarvel {

TreemapColorSettings LoadTreemapColors(const SettingsFile& settings) {
  const TreemapColorSettings defaults;
  TreemapColorSettings colors;
  // Keys color0 to color12; each key's default is the matching entry of the default palette.
  for (int i = 0; i < 13; ++i) {
    const int64_t value = settings.ReadInteger(kMainSection, "color" + std::to_string(i),
                                               static_cast<int64_t>(defaults.tm_pallete[i]));
    // TColor keeps red, green and blue in the low three bytes.
    colors.tm_pallete[i] = static_cast<TColor>(value) & 0x00FFFFFFu;
  }
  // Key numbers start at 1 while the groups start at 0, so tmfileextensions1 fills group 0.
  for (int n = 1; n <= 12; ++n) {
    colors.tm_fileextensions[n - 1] = settings.ReadString(
        kMainSection, "tmfileextensions" + std::to_string(n), defaults.tm_fileextensions[n - 1]);
  }
  colors.tm_fileextensions[12].clear();
  // A missing key gives true here, not the value from the defaults struct.
  colors.bColorBySize = settings.ReadBool(kMainSection, "treemapcolorbysize", true);
  return colors;
}

void SaveTreemapColors(SettingsFile& settings, const TreemapColorSettings& colors) {
  for (int i = 0; i < 13; ++i) {
    settings.WriteInteger(kMainSection, "color" + std::to_string(i), colors.tm_pallete[i]);
  }
  for (int n = 1; n <= 12; ++n) {
    settings.WriteString(kMainSection, "tmfileextensions" + std::to_string(n),
                         colors.tm_fileextensions[n - 1]);
  }
  settings.WriteBool(kMainSection, "treemapcolorbysize", colors.bColorBySize);
}

}  // namespace quarvel
