// Main of the window tests: one QApplication on the offscreen platform at 96 dpi, so sizes
// and fonts are the same on every machine, English texts, then every GoogleTest case.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QApplication>

#include <cstdlib>
#include <string>

#include "core/i18n/translate.h"

int main(int argc, char** argv) {
  // The window writes desktop integration files, trash folders and settings below the XDG
  // folders: give the tests their own, never the user's.
  char xdg_template[] = "/tmp/quarvel-gui-tests-XXXXXX";
  if (const char* xdg = mkdtemp(xdg_template)) {
    for (const char* var :
         {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
      const std::string dir = std::string(xdg) + "/" + var;
      mkdir(dir.c_str(), 0700);
      setenv(var, dir.c_str(), 1);
    }
  }
  // QUARVEL_TEST_PLATFORM runs the same tests on a real platform (the Wayland check).
  const char* platform = std::getenv("QUARVEL_TEST_PLATFORM");
  setenv("QT_QPA_PLATFORM", platform != nullptr && *platform != '\0' ? platform : "offscreen", 1);
  setenv("QT_FONT_DPI", "96", 1);
  setenv("QT_SCALE_FACTOR", "1", 1);
  unsetenv("QT_SCREEN_SCALE_FACTORS");
  QApplication app(argc, argv);
  // The window's texts in English, as a user without a catalogue of their own sees them.
  quarvel::SetTranslationLanguage(std::string(QUARVEL_BINARY_DIR) + "/locale", "en");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
