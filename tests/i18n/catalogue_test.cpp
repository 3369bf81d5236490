#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "core/i18n/translate.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Undoes the C escapes used in string literals and .po files (\" \\ \n \t).
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      char c = text[++i];
      out.push_back(c == 'n' ? '\n' : c == 't' ? '\t' : c);
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Every literal message identifier handed to the translation function in the sources.
std::set<std::string> IdentifiersInSources() {
  std::set<std::string> ids;
  // _("...") translates at once (Tr("...") in the window, giving a QString); N_("...") marks
  // an identifier translated through a table.
  const std::regex call(R"re((?:\b_|\bN_|\bTr)\("((?:[^"\\]|\\.)*)"\))re");
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(QUARVEL_SOURCE_DIR) / "src")) {
    std::string ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    std::string text = ReadFile(entry.path());
    for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) {
      ids.insert(Unescape((*it)[1].str()));
    }
  }
  return ids;
}

// msgid -> msgstr of a .po file (single-line entries and continuation lines).
std::map<std::string, std::string> ReadPo(const fs::path& path) {
  std::map<std::string, std::string> entries;
  std::istringstream lines(ReadFile(path));
  std::string line, msgid, msgstr, *current = nullptr;
  auto flush = [&] {
    if (!msgid.empty()) entries[msgid] = msgstr;
    msgid.clear();
    msgstr.clear();
  };
  const std::regex quoted(R"re(^(msgid|msgstr)?\s*"((?:[^"\\]|\\.)*)"\s*$)re");
  std::smatch m;
  while (std::getline(lines, line)) {
    if (!std::regex_match(line, m, quoted)) continue;
    if (m[1] == "msgid") {
      flush();
      current = &msgid;
    } else if (m[1] == "msgstr") {
      current = &msgstr;
    }
    if (current) *current += Unescape(m[2].str());
  }
  flush();
  return entries;
}

TEST(Catalogue, EnglishTranslatesEveryIdentifierInTheCode) {
  auto english = ReadPo(fs::path(QUARVEL_SOURCE_DIR) / "resources/po/en.po");
  std::set<std::string> ids = IdentifiersInSources();
  ASSERT_FALSE(ids.empty());
  for (const std::string& id : ids) {
    auto it = english.find(id);
    EXPECT_TRUE(it != english.end() && !it->second.empty())
        << "missing English entry for msgid \"" << id << "\"";
  }
}

TEST(Catalogue, CompiledCatalogueIsFoundBesideTheExecutable) {
  std::string locale = std::string(QUARVEL_BINARY_DIR) + "/locale";
  std::string folder;
  ASSERT_TRUE(FindLocaleFolder(locale, "EN", folder));
  EXPECT_EQ(folder, "en");
  EXPECT_FALSE(FindLocaleFolder(locale, "xx", folder));
  EXPECT_EQ(folder, "");

  SetTranslationLanguage(locale, "en");
  EXPECT_EQ(_("错误"), "Error");
  EXPECT_EQ(_("not in any catalogue"), "not in any catalogue");
  SetTranslationLanguage(locale, "xx");
  EXPECT_EQ(_("错误"), "错误");
  SetTranslationLanguage(locale, "");
  EXPECT_EQ(_("错误"), "错误");
}

// The program carries its English catalogue: a binary without its locale folder, or a folder
// without en/, still speaks English; other languages still need their files.
TEST(Catalogue, EnglishIsBuiltIn) {
  fs::path dir = fs::temp_directory_path() / "quarvel_builtin_english";
  fs::create_directories(dir / "de/LC_MESSAGES");
  struct Case {
    fs::path folder;
    std::string code;
    std::string error_text;
  };
  const Case cases[] = {
      {dir / "missing", "en", "Error"},
      {dir / "missing", "de", "Error"},  // no folder at all: English whatever the code
      {dir, "en", "Error"},
      {dir, "en_GB", "Error"},
      {dir, "de", "错误"},  // the folder lacks this catalogue: untranslated
      {dir, "", "错误"},
  };
  for (const Case& c : cases) {
    SetTranslationLanguage(c.folder.string(), c.code);
    EXPECT_EQ(_("错误"), c.error_text) << c.folder << " " << c.code;
  }
  SetTranslationLanguage(dir.string(), "");
  fs::remove_all(dir);
}

TEST(Catalogue, RegionalCodeFindsItsFolder) {
  fs::path dir = fs::temp_directory_path() / "quarvel_locale_test";
  fs::create_directories(dir / "zh_CN");
  fs::create_directories(dir / "de");
  std::ofstream(dir / "zz") << "a file, not a folder";
  std::string folder;
  EXPECT_TRUE(FindLocaleFolder(dir.string(), "zh", folder));
  EXPECT_EQ(folder, "zh_CN");
  EXPECT_FALSE(FindLocaleFolder(dir.string(), "zz", folder));
  EXPECT_FALSE(FindLocaleFolder((dir / "missing").string(), "de", folder));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quarvel
