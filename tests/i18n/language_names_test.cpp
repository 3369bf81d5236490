/*
 * Tests the language-name table and the functions built on it. The first test checks the raw table
 * lines, and the code and name split from each one. Further tests cover the entries and
 * preselection SetupLanguages builds from locale folder names, the own-language name of each
 * shipped .po catalogue, and the menu caption under two translation languages. The last test
 * covers the sorted listing of locale folders. ActionCaption changes the global translation
 * language, and it leaves that language as set by its last call.
 */
#include "core/i18n/language_names.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <set>

#include "core/i18n/translate.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

TEST(LanguageNames, TableHasAnEmptyLineThenUniqueCodes) {
  auto lines = LanguageNameLines();
  ASSERT_EQ(lines.size(), 198u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "aa Afar");
  EXPECT_EQ(lines[32], "de German");
  EXPECT_EQ(lines[197], "zh_CHT Chinese - Traditional");
  std::set<std::string_view> codes;
  // The loop starts at 1 to skip the empty first line. A duplicate code makes set::insert return
  // false, which fails the check.
  for (size_t i = 1; i < lines.size(); ++i) {
    EXPECT_FALSE(LanguageLineName(lines[i]).empty()) << lines[i];
    EXPECT_TRUE(codes.insert(LanguageLineCode(lines[i])).second) << lines[i];
  }
}

TEST(LanguageNames, SetupLanguages) {
  using Entries = std::vector<LanguageEntry>;
  // Languages with a catalogue show their own names, other known codes their English ones.
  const Entries example = {
      {"Deutsch (de)", 32, "de"}, {"简体中文 (zh_CN)", -1, "zh_CN"}, {"(xx)", -1, "xx"}};
  // In each entry the number is the index of the code's line in the table, -1 where the table has
  // none. For example, 32 is "de German" as checked above, and 196 is "zh_CHS". In a case,
  // selected is the expected index into entries, or -1 when nothing is preselected.
  struct Case {
    std::vector<std::string> folders;
    std::string current;
    Entries entries;
    int selected;
  } cases[] = {
      {{"de", "zh_CN", "xx"}, "de", example, 0},
      {{"de", "zh_CN", "xx"}, "xx", example, 2},  // preselected without a line
      {{"de", "zh_CN", "xx"}, "zh_CN", example, 1},
      {{"de", "zh_CN", "xx"}, "fr", example, -1},
      {{"de", "zh_CN", "xx"}, "", example, -1},
      // The code as the table spells it; the folder's case does not matter.
      {{"DE", "pt_br", "it"},
       "pt_BR",
       {{"Deutsch (de)", 32, "de"},
        {"Português (Brasil) (pt_BR)", 142, "pt_BR"},
        {"Italian (it)", 80, "it"}},
       1},
      // The whole code in brackets: "zh" does not pick "zh_CHS".
      {{"zh_CHS", "zh"},
       "zh",
       {{"Chinese - Simplified (zh_CHS)", 196, "zh_CHS"}, {"Chinese (zh)", 194, "zh"}},
       1},
      {{}, "de", {}, -1},
  };
  for (const Case& c : cases) {
    LanguageChoice choice = SetupLanguages(c.folders, c.current);
    EXPECT_EQ(choice.entries, c.entries) << "current " << c.current;
    EXPECT_EQ(choice.selected, c.selected) << "current " << c.current;
  }
}

// Every catalogue the program ships is listed under its own name.
TEST(LanguageNames, EveryCatalogueHasItsOwnName) {
  for (const auto& entry :
       fs::directory_iterator(fs::path(QUARVEL_SOURCE_DIR) / "resources" / "po")) {
    // Only .po files are catalogues, and their file stem is the language code.
    if (entry.path().extension() != ".po") continue;
    const std::string code = entry.path().stem().string();
    EXPECT_FALSE(OwnLanguageName(code).empty()) << code;
  }
}

TEST(LanguageNames, ActionCaption) {
  // Under "en", a code found in the table gets its whole table line in brackets. Any other code,
  // including a different case or an empty one, gets just itself.
  SetTranslationLanguage(DefaultLocaleFolder(), "en");
  struct Case {
    std::string code, caption;
  } cases[] = {
      {"de", "Language... (de German)"},
      {"zh_CHS", "Language... (zh_CHS Chinese - Simplified)"},
      {"zh_CN", "Language... (zh_CN)"},
      {"DE", "Language... (DE)"},  // the name lookup is case-sensitive
      {"", "Language... ()"},
  };
  for (const Case& c : cases) EXPECT_EQ(LanguageActionCaption(c.code), c.caption);
  // With the empty language the caption text comes out translated, while the bracketed table line
  // stays in English.
  SetTranslationLanguage(DefaultLocaleFolder(), "");
  EXPECT_EQ(LanguageActionCaption("de"), "语言... (de German)");
}

TEST(LanguageNames, LocaleFolderNamesListsVisibleDirectoriesByName) {
  const fs::path root =
      fs::temp_directory_path() / ("quarvel-locale-" + std::to_string(::getpid()));
  fs::remove_all(root);
  for (const char* name : {"zh_CN", "de", "Xx", ".git", "ab"}) fs::create_directories(root / name);
  std::ofstream(root / "readme.txt") << "not a catalogue";
  // The hidden ".git" folder and the plain file are left out. The order ignores case: plain byte
  // order would put "Xx" first.
  EXPECT_EQ(LocaleFolderNames(root.string()),
            (std::vector<std::string>{"ab", "de", "Xx", "zh_CN"}));
  fs::remove_all(root);
  // A folder that no longer exists gives an empty list rather than an error.
  EXPECT_TRUE(LocaleFolderNames(root.string()).empty());
}

}  // namespace
}  // namespace quarvel
