#include <gtest/gtest.h>

#include <cstdlib>

#include "core/treemap/colors.h"

namespace quarvel {
namespace {

TEST(TreemapColorsTest, HlsOfKnownColoursOnThe240Scale) {
  struct Case {
    TColor rgb;
    HlsColor hls;
    bool exact_back;  // converting back gives the same colour
  };
  const Case cases[] = {
      {RGBColor(255, 0, 0), {0, 120, 240}, true},
      {RGBColor(0, 255, 0), {80, 120, 240}, true},
      {RGBColor(0, 0, 255), {160, 120, 240}, true},
      {RGBColor(255, 255, 255), {160, 240, 0}, true},
      {RGBColor(0, 0, 0), {160, 0, 0}, true},
      {RGBColor(72, 72, 72), {160, 68, 0}, true},
      {RGBColor(128, 128, 128), {160, 120, 0}, false},
      {RGBColor(255, 128, 0), {20, 120, 240}, false},
      {RGBColor(220, 114, 18), {19, 112, 204}, false},
      {RGBColor(22, 226, 179), {111, 117, 197}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ColorRGBToHLS(c.rgb), c.hls) << std::hex << c.rgb;
    if (c.exact_back) {
      EXPECT_EQ(ColorHLSToRGB(c.hls.hue, c.hls.lightness, c.hls.saturation), c.rgb)
          << std::hex << c.rgb;
    }
  }
}

TEST(TreemapColorsTest, RoundTripStaysCloseForEveryColour) {
  // The 0..240 scale loses precision, but never more than a few levels per channel.
  int worst = 0;
  for (int r = 0; r < 256; r += 3) {
    for (int g = 0; g < 256; g += 5) {
      for (int b = 0; b < 256; b += 7) {
        const HlsColor hls = ColorRGBToHLS(RGBColor(r, g, b));
        ASSERT_GE(hls.hue, 0);
        ASSERT_LE(hls.hue, 240);
        ASSERT_LE(hls.lightness, 240);
        ASSERT_LE(hls.saturation, 240);
        const TColor back = ColorHLSToRGB(hls.hue, hls.lightness, hls.saturation);
        worst = std::max({worst, std::abs(GetRValue(back) - r), std::abs(GetGValue(back) - g),
                          std::abs(GetBValue(back) - b)});
      }
    }
  }
  EXPECT_LE(worst, 5);
}

TEST(TreemapColorsTest, ScaleLightness) {
  struct Case {
    TColor in;
    double factor;
    TColor out;
  };
  const Case cases[] = {
      {RGBColor(72, 72, 72), 0.8, RGBColor(57, 57, 57)},   // the background
      {RGBColor(72, 72, 72), 2, RGBColor(144, 144, 144)},  // the free-space colour
      {RGBColor(72, 72, 72), 0, RGBColor(0, 0, 0)},
      {RGBColor(72, 72, 72), -1, RGBColor(0, 0, 0)},  // lightness raised to 0
      // Lightness beyond 240 saturates instead of wrapping around to a dark colour.
      {RGBColor(224, 224, 224), 2, RGBColor(255, 255, 255)},
      {RGBColor(200, 40, 40), 3, RGBColor(255, 255, 255)},
      {RGBColor(220, 114, 18), 0.7, RGBColor(153, 80, 13)},
      {RGBColor(11, 6, 203), 1.6, RGBColor(86, 82, 250)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScaleLightness(c.in, c.factor), c.out) << std::hex << c.in << " x " << c.factor;
  }
  // Brightening a saturated colour keeps it bright, whatever the overshoot.
  const TColor bright = ScaleLightness(RGBColor(200, 40, 40), 1.4);
  EXPECT_GT(GetRValue(bright), 200);
}

TEST(TreemapColorsTest, DefaultPaletteAndGroups) {
  const TTM_PALLETE p = DefaultTreemapPalette();
  EXPECT_EQ(p[0], RGBColor(153, 80, 13));
  EXPECT_EQ(p[6], RGBColor(86, 82, 250));
  EXPECT_EQ(p[12], RGBColor(72, 72, 72));
  const TTM_FILEEXTENSIONS g = DefaultTreemapFileExtensions();
  EXPECT_EQ(g[12], "");
}

// The default groups colour the kinds of files a Linux system is full of, not only the
// Windows ones, each with its kin.
TEST(TreemapColorsTest, DefaultGroupsColourLinuxKinds) {
  TTM_PALLETE palette;
  for (int i = 0; i < 13; ++i) palette[i] = RGBColor(i, 0, 0);
  FileColorizer colours(palette, false, {}, BuildFixedExtColors(DefaultTreemapFileExtensions()));
  struct Case {
    std::u16string name;
    int group;
  };
  const Case cases[] = {
      {u"setup.exe", 4},
      {u"Tool-x86_64.AppImage", 4},
      {u"kernel32.dll", 5},
      {u"libc.so", 5},
      {u"driver.sys", 6},
      {u"libm.a", 6},
      {u"main.o", 6},
      {u"installer.msi", 11},
      {u"tool_1.0_amd64.deb", 11},
      {u"tool-1.0.x86_64.rpm", 11},
      {u"debian.iso", 9},
      {u"vm.qcow2", 8},
      {u"vm.qcow", 8},
      {u"src.tar", 3},
      {u"src.tar.gz", 3},
      {u"src.tar.xz", 3},
      {u"src.tar.zst", 3},
      {u"libc.so.6", 12},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(colours.GetFileColor(c.name), palette[c.group])
        << std::string(c.name.begin(), c.name.end());
  }
}

TEST(TreemapColorsTest, FileColourByGroup) {
  TTM_FILEEXTENSIONS groups = DefaultTreemapFileExtensions();
  groups[5] = "dll, jpg ,,.mp3, Cfg";  // jpg is also in group 2; .mp3 has its own dot
  TTM_PALLETE palette;
  for (int i = 0; i < 13; ++i) palette[i] = RGBColor(i, 0, 0);
  FileColorizer colours(palette, false, {}, BuildFixedExtColors(groups));
  struct Case {
    std::u16string name;
    int group;
  };
  const Case cases[] = {
      {u"archive.tar.gz", 3},
      {u"Photo.JPG", 2},  // listed in groups 2 and 5: the lower group wins
      {u"x.png", 2},
      {u"song.mp3", 0},  // from group 0; the ".mp3" of group 5 never matches
      {u"my.cfg", 5},    // trimmed and lower-cased
      {u"a.dll", 5},
      {u"README", 12},
      {u"ends.with.dot.", 12},
      {u"report.docx", 10},
      {u"archive.gz", 3},
      {u"x.abcdefghijklmno", 12},  // 16 units with the dot: no extension
      {u"x.abcdefghijklmn", 12},   // 15 units: an extension, but in no group
      {u"image.qcow", 8},
  };
  // Twice through, so the one-entry cache is used and refreshed in between.
  for (int pass = 0; pass < 2; ++pass) {
    for (const Case& c : cases) {
      EXPECT_EQ(colours.GetFileColor(c.name), palette[c.group])
          << std::string(c.name.begin(), c.name.end());
    }
  }
  const ExtColorMap fixed = BuildFixedExtColors(groups);
  EXPECT_EQ(fixed.count(u"..mp3"), 1u);
  EXPECT_EQ(fixed.at(u".jpg"), 2);
  EXPECT_EQ(fixed.count(u"."), 0u);
}

TEST(TreemapColorsTest, FileColourBySizeRank) {
  TTM_PALLETE palette;
  for (int i = 0; i < 13; ++i) palette[i] = RGBColor(0, i, 0);
  // Four extensions only: the other ranks are "*" and never match.
  std::vector<std::u16string> top12 = {u".iso", u"", u".jpg", u".abcdefghijklmn"};
  top12.resize(12, u"*");
  FileColorizer colours(palette, true, top12, {});
  struct Case {
    std::u16string name;
    int rank;
  };
  const Case cases[] = {
      {u"disk.ISO", 0},
      {u"Makefile", 1},
      {u"b.jpg", 2},
      {u"c.jpg", 2},
      {u"x.abcdefghijklmn", 3},
      {u"x.abcdefghijklmno", 1},
      {u"d.txt", 12},
      {u"x.*", 12},
      {u"e.", 12},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(colours.GetFileColor(c.name), palette[c.rank])
        << std::string(c.name.begin(), c.name.end());
  }
  FileColorizer short_list(palette, true, {u".iso"}, {});
  EXPECT_EQ(short_list.GetFileColor(u"a.iso"), palette[0]);
  EXPECT_EQ(short_list.GetFileColor(u"a.jpg"), palette[12]);
}

}  // namespace
}  // namespace quarvel
