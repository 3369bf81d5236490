// Treemap colours: hue/lightness/saturation conversion on the 0..240 scale, lightness
// scaling, the default palette and extension groups, and the colour of a file by the size
// rank of its extension or by its extension group.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/record_name.h"
#include "core/treemap/treemap_types.h"

namespace quarvel {

// Hue, lightness and saturation each run 0..240 (hue 240 wraps to 0). A grey has
// saturation 0 and hue 160.
inline constexpr int kHlsMax = 240;

struct HlsColor {
  int hue = 0;
  int lightness = 0;
  int saturation = 0;
  bool operator==(const HlsColor&) const = default;
};

HlsColor ColorRGBToHLS(TColor rgb);

// Inverse of ColorRGBToHLS. Lightness above 240 is accepted (lightness scaling produces it
// for light colours): the channels it gives are clamped to 255 instead of wrapping around.
TColor ColorHLSToRGB(int hue, int lightness, int saturation);

// The colour with its lightness multiplied by factor (truncated, at least 0, no upper
// limit), hue and saturation kept.
TColor ScaleLightness(TColor colour, double factor);

// The default palette: entries 0..11 are scaled base colours, entry 12 is RGB(72,72,72).
TTM_PALLETE DefaultTreemapPalette();
// A palette told apart with the common colour-vision deficiencies: nine distinct colours,
// entries 9..12 a dark grey.
TTM_PALLETE ColorBlindTreemapPalette();
// The default extension groups 0..11 (entry 12 empty).
TTM_FILEEXTENSIONS DefaultTreemapFileExtensions();

// ExtColorsFixed: "." + lower-case extension -> group index. Looked up with the extension
// key of the file types statistics (ExtensionKey), which is lower case already.
using ExtColorMap = std::map<std::u16string, int, std::less<>>;

// Builds ExtColorsFixed from the groups (comma-separated, pieces trimmed, empty pieces
// skipped); an extension listed in two groups keeps the lower group.
ExtColorMap BuildFixedExtColors(const TTM_FILEEXTENSIONS& groups);

// GetFileColor with its one-entry cache. The extension of a name is its statistics key
// (ExtensionKey: from the last ".", lower case, "" beyond 15 units). By size: the rank of the
// extension among the twelve largest (ExtSizesTop12, padded with "*", which never matches); by
// extension: the group of ExtColorsFixed. Anything else gets palette entry 12.
class FileColorizer {
 public:
  FileColorizer(const TTM_PALLETE& palette, bool color_by_size,
                std::vector<std::u16string> ext_sizes_top12, ExtColorMap ext_colors_fixed);

  TColor GetFileColor(std::u16string_view name);
  TColor GetFileColor(RecordName name);
  // Forgets the cached extension (after the palette, groups, mode or statistics changed).
  void ResetCache();

 private:
  TColor ColorOfExtension(std::u16string_view ext);

  TTM_PALLETE palette_;
  bool color_by_size_;
  std::vector<std::u16string> top12_;
  ExtColorMap fixed_;
  std::u16string GFC_LastExt = u"*";
  TColor GFC_LastResult = 0;
};

// Grey mode: every palette entry becomes RGB(224,224,224).
inline constexpr TColor kGrayModeColor = RGBColor(224, 224, 224);

}  // namespace quarvel
