/*
 * Converts colours between RGB and a 0..240 hue/lightness/saturation scale with integer rounding,
 * and builds the treemap palettes and extension groups. ScaleLightness sends a colour to HLS and
 * back so that only its lightness changes; the default palette applies it to its base colours.
 * BuildFixedExtColors turns the comma-separated groups into a map from extension key to group
 * index. FileColorizer then picks a palette entry for a file, either by the rank of its extension
 * in a size list or through that map. It remembers the last extension and colour, so a run of
 * files with the same extension skips the search.
 */
#include "core/treemap/colors.h"

#include <algorithm>
#include <cmath>

#include "core/platform/fs_names.h"
#include "core/views/file_types.h"

namespace quarvel {
namespace {

constexpr int kRgbMax = 255;
constexpr int kHueUndefined = kHlsMax * 2 / 3;  // the hue reported for greys

// One channel of the HLS-to-RGB conversion, on the 0..240 scale.
int HueToRGB(int n1, int n2, int hue) {
  // The hue can arrive up to 80 outside 0..240, because ColorHLSToRGB adds or subtracts kHlsMax/3,
  // so one wrap in each direction brings it back into range.
  if (hue < 0) hue += kHlsMax;
  if (hue > kHlsMax) hue -= kHlsMax;
  // This is the rising ramp from n1 to n2 over hues 0..40. Adding kHlsMax/12 = 20 before dividing
  // by 40 rounds to the nearest value: with n1 0, n2 240 and hue 20, (4800 + 20) / 40 = 120.
  if (hue < kHlsMax / 6) return n1 + ((n2 - n1) * hue + kHlsMax / 12) / (kHlsMax / 6);
  // Hues 40..119 form the plateau at n2.
  if (hue < kHlsMax / 2) return n2;
  // Hues 120..159 are the falling ramp, the mirror of the rising one measured back from 160; from
  // 160 on the channel stays at n1.
  if (hue < kHlsMax * 2 / 3) {
    return n1 + ((n2 - n1) * (kHlsMax * 2 / 3 - hue) + kHlsMax / 12) / (kHlsMax / 6);
  }
  return n1;
}

// Rescales 0..240 to 0..255, rounding to the nearest value and clamping. For example, 240 gives
// (61200 + 120) / 240 = 255 and 120 gives 30720 / 240 = 128.
int ToChannel(int hls_value) {
  return std::clamp((hls_value * kRgbMax + kHlsMax / 2) / kHlsMax, 0, kRgbMax);
}

// Only spaces and tabs are stripped, and only at the ends.
std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && (s.front() == u' ' || s.front() == u'\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

// Worked for RGB(255,0,0): lightness = (255*240 + 255) / 510 = 120, saturation = (61200 + 127) /
// 255 = 240, gdelta = bdelta = 40, rdelta = 0, so hue = 40 - 40 = 0.
HlsColor ColorRGBToHLS(TColor rgb) {
  const int r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
  const int cmax = std::max({r, g, b});
  const int cmin = std::min({r, g, b});
  HlsColor hls;
  hls.lightness = ((cmax + cmin) * kHlsMax + kRgbMax) / (2 * kRgbMax);
  // All channels are equal, so the colour is a grey. RGB(128,128,128) gives lightness 120,
  // saturation 0 and hue 160.
  if (cmax == cmin) {
    hls.saturation = 0;
    hls.hue = kHueUndefined;
    return hls;
  }
  const int delta = cmax - cmin;
  // The saturation divides by the channel sum below mid-lightness and by the distance of that sum
  // from 510 above it; in both cases half the divisor is added to round.
  if (hls.lightness <= kHlsMax / 2) {
    hls.saturation = (delta * kHlsMax + (cmax + cmin) / 2) / (cmax + cmin);
  } else {
    const int rest = 2 * kRgbMax - cmax - cmin;
    hls.saturation = (delta * kHlsMax + rest / 2) / rest;
  }
  // Each delta is the distance of a channel from the maximum, scaled so that a full delta spans
  // one sixth (40) of the hue circle, rounded.
  const int rdelta = ((cmax - r) * (kHlsMax / 6) + delta / 2) / delta;
  const int gdelta = ((cmax - g) * (kHlsMax / 6) + delta / 2) / delta;
  const int bdelta = ((cmax - b) * (kHlsMax / 6) + delta / 2) / delta;
  int hue;
  // The dominant channel picks the base hue: 0 for red, 80 for green and 160 for blue. The other
  // two deltas shift the hue within that third.
  if (r == cmax) {
    hue = bdelta - gdelta;
  } else if (g == cmax) {
    hue = kHlsMax / 3 + rdelta - bdelta;
  } else {
    hue = kHlsMax * 2 / 3 + gdelta - rdelta;
  }
  if (hue < 0) hue += kHlsMax;
  if (hue > kHlsMax) hue -= kHlsMax;
  hls.hue = hue;
  return hls;
}

// Worked for hue 0, lightness 120, saturation 240: magic2 = (120*480 + 120) / 240 = 240 and magic1
// = 0. Red samples hue 80 on the plateau, giving 240, then 255; green samples hue 0, giving 0;
// blue samples -80, which wraps to 160, giving 0.
TColor ColorHLSToRGB(int hue, int lightness, int saturation) {
  if (saturation == 0) {
    // A grey ignores the hue. Its value is truncated here, not rounded as ToChannel does.
    const int grey = std::clamp(lightness * kRgbMax / kHlsMax, 0, kRgbMax);
    return RGBColor(grey, grey, grey);
  }
  int magic2;
  if (lightness <= kHlsMax / 2) {
    magic2 = (lightness * (kHlsMax + saturation) + kHlsMax / 2) / kHlsMax;
  } else {
    magic2 = lightness + saturation - (lightness * saturation + kHlsMax / 2) / kHlsMax;
  }
  // magic1 and magic2 are the low and high ends of the ramps; their mean is the lightness.
  const int magic1 = 2 * lightness - magic2;
  // Red samples the hue one third ahead and blue one third behind, so the three ramps are offset
  // by 80.
  return RGBColor(ToChannel(HueToRGB(magic1, magic2, hue + kHlsMax / 3)),
                  ToChannel(HueToRGB(magic1, magic2, hue)),
                  ToChannel(HueToRGB(magic1, magic2, hue - kHlsMax / 3)));
}

// Worked for RGB(72,72,72) with factor 2: lightness 68 becomes 136, and the grey comes back as
// 136*255/240 = 144, giving RGB(144,144,144).
TColor ScaleLightness(TColor colour, double factor) {
  const HlsColor hls = ColorRGBToHLS(colour);
  const double scaled = std::trunc(hls.lightness * factor);
  // Far beyond any reachable value: keeps the integer conversion defined for odd factors.
  const int lightness = static_cast<int>(std::clamp(scaled, 0.0, 1.0e6));
  return ColorHLSToRGB(hls.hue, lightness, hls.saturation);
}

TTM_PALLETE DefaultTreemapPalette() {
  struct Base {
    int r, g, b;
    double factor;
  };
  static constexpr Base kBases[12] = {
      {220, 114, 18, 0.7}, {198, 203, 6, 0.7},  {27, 147, 39, 0.8},  {109, 40, 165, 1.0},
      {151, 43, 86, 0.9},  {18, 124, 220, 0.9}, {11, 6, 203, 1.6},   {147, 27, 135, 1.1},
      {196, 13, 13, 0.9},  {108, 150, 40, 0.7}, {22, 226, 179, 0.7}, {96, 62, 21, 1.0},
  };
  TTM_PALLETE palette{};
  // A factor above 1 lightens the base colour and a factor below 1 darkens it; hue and saturation
  // stay.
  for (int i = 0; i < 12; ++i) {
    palette[i] = ScaleLightness(RGBColor(kBases[i].r, kBases[i].g, kBases[i].b), kBases[i].factor);
  }
  palette[12] = RGBColor(72, 72, 72);
  return palette;
}

TTM_PALLETE ColorBlindTreemapPalette() {
  TTM_PALLETE palette{
      RGBColor(136, 204, 238), RGBColor(68, 170, 153), RGBColor(51, 34, 136),
      RGBColor(17, 119, 51),   RGBColor(153, 153, 51), RGBColor(221, 204, 119),
      RGBColor(204, 102, 119), RGBColor(170, 68, 153), RGBColor(136, 34, 85),
  };
  // The initializer fills entries 0..8 and leaves the rest zero; entries 9 through 12 are then set
  // to the dark grey.
  for (int i = 9; i < 13; ++i) palette[i] = RGBColor(32, 32, 32);
  return palette;
}

TTM_FILEEXTENSIONS DefaultTreemapFileExtensions() {
  // Each group holds the Linux kinds beside the Windows ones: programs (AppImage), shared
  // libraries (so), static libraries and objects with the system files, disk images (qcow2),
  // packages (deb, rpm) with the installers, and the compressors of tarballs (xz, zst).
  return {"mp3,ogg,wav,wma",
          "mkv,mp4,mpeg,mpg,mov,ogm,ogv,swf,webm,wmv",
          "bmp,gif,jpeg,jpg,pcx,png,tga,tif,tiff",
          "7z,ace,arj,cab,gz,gzip,jar,rar,tar,tgz,z,zip,xz,zst",
          "exe,AppImage",
          "dll,so",
          "sys,a,o",
          "txt,log",
          "vdi,vhd,vhdx,qcow,qcow2",
          "iso,nrg,bin",
          "doc,dot,wbk,docx,xls,xlsx,ppt,pptx,pub",
          "msi,deb,rpm",
          ""};
}

// For the list "mp3, ogg,,wav" the pieces are "mp3", "ogg" after trimming, an empty piece that is
// skipped, and "wav", giving the keys ".mp3", ".ogg" and ".wav".
ExtColorMap BuildFixedExtColors(const TTM_FILEEXTENSIONS& groups) {
  ExtColorMap map;
  for (int group = 0; group < static_cast<int>(groups.size()); ++group) {
    const std::u16string list = FileNameToUtf16(groups[group]);
    size_t begin = 0;
    // The loop runs while begin <= size, so the piece after the last comma is read; an empty list
    // makes one pass with an empty piece.
    while (begin <= list.size()) {
      size_t end = list.find(u',', begin);
      if (end == std::u16string::npos) end = list.size();
      const std::u16string_view piece = Trim(std::u16string_view(list).substr(begin, end - begin));
      if (!piece.empty()) {
        std::u16string key = u".";
        key.append(piece);
        // A piece with a dot of its own (".mp3") or longer than an extension can be stays as
        // written: it never equals a file's extension key, as in the list it came from.
        if (piece.find(u'.') == std::u16string_view::npos && key.size() <= kMaxExtensionLength) {
          key = ExtensionKey(key);
        }
        map.emplace(std::move(key), group);  // an existing entry (lower group) wins
      }
      begin = end + 1;
    }
  }
  return map;
}

FileColorizer::FileColorizer(const TTM_PALLETE& palette, bool color_by_size,
                             std::vector<std::u16string> ext_sizes_top12,
                             ExtColorMap ext_colors_fixed)
    : palette_(palette),
      color_by_size_(color_by_size),
      top12_(std::move(ext_sizes_top12)),
      fixed_(std::move(ext_colors_fixed)) {}

void FileColorizer::ResetCache() {
  // Puts back the initial cache values that the members start with.
  GFC_LastExt.assign(1, u'*');
  GFC_LastResult = 0;
}

TColor FileColorizer::GetFileColor(std::u16string_view name) {
  // The key is written into this local buffer. ColorOfExtension copies it into a std::u16string
  // before returning, so nothing refers to the buffer afterwards.
  char16_t buffer[kMaxExtensionLength];
  return ColorOfExtension(ExtensionKey(name, buffer));
}

TColor FileColorizer::GetFileColor(RecordName name) {
  char16_t buffer[kMaxExtensionLength];
  return ColorOfExtension(ExtensionKey(name, buffer));
}

TColor FileColorizer::ColorOfExtension(std::u16string_view ext) {
  // A repeated extension returns the previous answer without searching.
  if (ext == GFC_LastExt) return GFC_LastResult;
  TColor result = palette_[12];
  if (color_by_size_) {
    // At most twelve ranks are searched, or fewer if the list is shorter. For example, with top12_
    // = {".mp4", ".zip", ...}, ".zip" gets palette_[1].
    const size_t ranks = std::min<size_t>(top12_.size(), 12);
    for (size_t k = 0; k < ranks; ++k) {
      if (top12_[k] == ext) {
        result = palette_[k];
        break;
      }
    }
  } else {
    // The std::less<> comparator lets the string_view key be looked up without building a string.
    // A group index outside 0..12 keeps the default entry 12.
    const auto it = fixed_.find(ext);
    if (it != fixed_.end() && it->second >= 0 && it->second < 13) result = palette_[it->second];
  }
  GFC_LastExt = ext;
  GFC_LastResult = result;
  return result;
}

}  // namespace quarvel
