/*
 * Checks that the treemap colour settings load from an INI-style settings file, with defaults for
 * any key the file lacks, and that they read back unchanged after saving. A file is written by
 * hand and read through SettingsFile and LoadTreemapColors. Then a copy is changed, written with
 * SaveTreemapColors and SettingsFile::Save, and loaded again through a fresh SettingsFile.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/app/settings.h"
#include "core/app/treemap_color_settings.h"

namespace quarvel {
namespace {

TEST(TreemapSettingsTest, ReadsSavedColoursAndFallsBackToDefaults) {
  const std::filesystem::path ini =
      std::filesystem::temp_directory_path() /
      ("quarvel_treemap_settings_" + std::to_string(::getpid()) + ".ini");
  // Colour keys carry the palette index itself, while extension keys are one higher:
  // tmfileextensions1 lands in tm_fileextensions[0] and tmfileextensions12 in [11]. The lines end
  // in CR LF.
  std::ofstream(ini) << "[frmQuarvelMain]\r\n"
                        "color3=255\r\n"
                        "color12=16777215\r\n"
                        "tmfileextensions1=flac, opus\r\n"
                        "tmfileextensions12=\r\n"
                        "treemapcolorbysize=FALSE\r\n";
  SettingsFile settings(ini.string());
  settings.Load();
  const TreemapColorSettings read = LoadTreemapColors(settings);
  const TreemapColorSettings defaults;
  // 255 is 0x0000FF and reads as red, so the stored number keeps red in its low byte; 16777215 is
  // 0xFFFFFF, white.
  EXPECT_EQ(read.tm_pallete[3], RGBColor(255, 0, 0));
  EXPECT_EQ(read.tm_pallete[12], RGBColor(255, 255, 255));
  EXPECT_EQ(read.tm_pallete[0], defaults.tm_pallete[0]);
  EXPECT_EQ(read.tm_fileextensions[0], "flac, opus");
  EXPECT_EQ(read.tm_fileextensions[11], "");  // written empty: stays empty
  EXPECT_EQ(read.tm_fileextensions[5], defaults.tm_fileextensions[5]);
  EXPECT_EQ(read.tm_fileextensions[12], "");
  EXPECT_FALSE(read.bColorBySize);

  // What is saved reads back unchanged.
  TreemapColorSettings changed = read;
  changed.tm_pallete[7] = RGBColor(1, 2, 3);
  changed.tm_fileextensions[2] = "webp,avif";
  changed.bColorBySize = true;
  SaveTreemapColors(settings, changed);
  ASSERT_TRUE(settings.Save());
  SettingsFile again(ini.string());
  again.Load();
  const TreemapColorSettings back = LoadTreemapColors(again);
  EXPECT_EQ(back.tm_pallete, changed.tm_pallete);
  EXPECT_EQ(back.tm_fileextensions, changed.tm_fileextensions);
  EXPECT_TRUE(back.bColorBySize);
  std::filesystem::remove(ini);
}

}  // namespace
}  // namespace quarvel
