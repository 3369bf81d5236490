// Main of the window tests: one QApplication on the offscreen platform at 96 dpi, so sizes
// and fonts are the same on every machine, English texts, then every GoogleTest case.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <string>

#include "core/i18n/translate.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("QT_FONT_DPI", "96", 1);
  setenv("QT_SCALE_FACTOR", "1", 1);
  unsetenv("QT_SCREEN_SCALE_FACTORS");
  QApplication app(argc, argv);
  // The window's texts in English, as a user without a catalogue of their own sees them.
  quarvel::SetTranslationLanguage(std::string(QUARVEL_BINARY_DIR) + "/locale", "en");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
