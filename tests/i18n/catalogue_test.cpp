#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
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

struct PoEntry {
  std::string msgstr;
  bool fuzzy = false;
};

// msgid -> entry of a .po file (single-line entries and continuation lines; a "#," flag line
// marks the entry after it).
std::map<std::string, PoEntry> ReadPo(const fs::path& path) {
  std::map<std::string, PoEntry> entries;
  std::istringstream lines(ReadFile(path));
  std::string line, msgid, msgstr, *current = nullptr;
  bool fuzzy = false, next_fuzzy = false;
  auto flush = [&] {
    if (!msgid.empty()) entries[msgid] = {msgstr, fuzzy};
    msgid.clear();
    msgstr.clear();
  };
  const std::regex quoted(R"re(^(msgid|msgstr)?\s*"((?:[^"\\]|\\.)*)"\s*$)re");
  std::smatch m;
  while (std::getline(lines, line)) {
    if (line.starts_with("#,")) {
      next_fuzzy = line.find("fuzzy") != std::string::npos;
      continue;
    }
    if (!std::regex_match(line, m, quoted)) continue;
    if (m[1] == "msgid") {
      flush();
      current = &msgid;
      fuzzy = next_fuzzy;
      next_fuzzy = false;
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
    EXPECT_TRUE(it != english.end() && !it->second.msgstr.empty())
        << "missing English entry for msgid \"" << id << "\"";
  }
}

const fs::path kPoFolder = fs::path(QUARVEL_SOURCE_DIR) / "resources/po";

// The language codes of the translated catalogues: every resources/po/*.po but English.
std::vector<std::string> TranslatedCatalogueCodes() {
  std::vector<std::string> codes;
  for (const auto& entry : fs::directory_iterator(kPoFolder)) {
    if (entry.path().extension() == ".po" && entry.path().stem() != "en") {
      codes.push_back(entry.path().stem().string());
    }
  }
  std::sort(codes.begin(), codes.end());
  return codes;
}

// What the formatters replace in a text, sorted: Qt's %1..%99, fmt's {...}, printf's
// conversions and %%. A blank is no printf flag here, so "% of Parent" holds none.
std::vector<std::string> Placeholders(const std::string& text) {
  static const std::regex placeholder(
      R"re(%%|%[-+#0]*\d*(?:\.\d+)?(?:hh|h|ll|l|z|j|t|L)?[diouxXeEfgGcsp]|%\d{1,2}|\{[^{}]*\})re");
  std::vector<std::string> found;
  for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it) {
    found.push_back(it->str());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// The keyboard mnemonics of a caption: the character after each "&" (one UTF-8 sequence,
// ASCII letters in lower case); "&&" is a literal ampersand and "& " no mnemonic.
std::vector<std::string> Mnemonics(const std::string& text) {
  std::vector<std::string> keys;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    const unsigned char next = static_cast<unsigned char>(text[i + 1]);
    if (next == '&') {
      ++i;
      continue;
    }
    if (next == ' ') continue;
    size_t length = next < 0x80 ? 1 : next >= 0xF0 ? 4 : next >= 0xE0 ? 3 : 2;
    std::string key = text.substr(i + 1, length);
    if (length == 1) key[0] = static_cast<char>(std::tolower(next));
    keys.push_back(key);
  }
  return keys;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

bool StartsBlank(const std::string& text) {
  return !text.empty() && IsBlank(text.front());
}

bool EndsBlank(const std::string& text) {
  return !text.empty() && IsBlank(text.back());
}

// A text glued to what follows needs its trailing blank; CJK full-width punctuation (the
// block of U+3000 and the full-width forms from U+FF00, three bytes from 0xE3 80 or 0xEF BC)
// carries its own space.
bool EndsSeparated(const std::string& text) {
  if (EndsBlank(text)) return true;
  if (text.size() < 3) return false;
  const auto* tail = reinterpret_cast<const unsigned char*>(text.data() + text.size() - 3);
  return (tail[0] == 0xE3 && tail[1] == 0x80) || (tail[0] == 0xEF && tail[1] == 0xBC);
}

TEST(Catalogue, PlaceholdersAreWhatFormattersReplace) {
  struct Case {
    std::string text;
    std::vector<std::string> placeholders;
  } cases[] = {
      {"% of Parent", {}},
      {"Scan cancelled: %1 folders not read", {"%1"}},
      {"Diese %2 (%1) endgültig löschen?", {"%1", "%2"}},
      {"exit code {}.", {"{}"}},
      {"%s|*.MFT|%s", {"%s", "%s"}},
      {"50%% of %d", {"%%", "%d"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Placeholders(c.text), c.placeholders) << c.text;
  EXPECT_EQ(Mnemonics("E&xclude Filter:"), std::vector<std::string>{"x"});
  EXPECT_EQ(Mnemonics("文件(&F)"), std::vector<std::string>{"f"});
  EXPECT_EQ(Mnemonics("&Файл"), std::vector<std::string>{"Ф"});
  EXPECT_TRUE(Mnemonics("Drag & drop, A&&B").empty());
}

// Every message of the program (en.po lists them all) is translated in every catalogue,
// not fuzzy, with the English text's placeholders, mnemonic and trailing blank.
TEST(Catalogue, EveryCatalogueTranslatesEveryMessage) {
  const auto english = ReadPo(kPoFolder / "en.po");
  const std::vector<std::string> codes = TranslatedCatalogueCodes();
  ASSERT_FALSE(codes.empty());
  for (const std::string& code : codes) {
    const auto catalogue = ReadPo(kPoFolder / (code + ".po"));
    for (const auto& [msgid, source] : english) {
      const std::string where = code + ".po, msgid \"" + msgid + "\"";
      auto it = catalogue.find(msgid);
      if (it == catalogue.end() || it->second.msgstr.empty()) {
        ADD_FAILURE() << where << ": no translation";
        continue;
      }
      const std::string& text = it->second.msgstr;
      EXPECT_FALSE(it->second.fuzzy) << where << ": fuzzy";
      EXPECT_EQ(Placeholders(text), Placeholders(source.msgstr)) << where << ": \"" << text << "\"";
      EXPECT_EQ(Mnemonics(text).size(), Mnemonics(source.msgstr).size())
          << where << ": \"" << text << "\"";
      const bool glued = EndsBlank(source.msgstr);  // what follows is appended to it
      EXPECT_TRUE(glued ? EndsSeparated(text) : !EndsBlank(text))
          << where << ": the end of \"" << text << "\"";
      EXPECT_EQ(StartsBlank(text), StartsBlank(source.msgstr))
          << where << ": the start of \"" << text << "\"";
    }
  }
}

// The menus and the labels of the main window share the Alt key: no two may use one letter.
TEST(Catalogue, MainWindowMnemonicsDifferInEveryCatalogue) {
  const char* const captions[] = {
      "&File", "&Tree", "&Options", "&Source:", "&Include Filter:", "E&xclude Filter:"};
  std::vector<std::string> codes = TranslatedCatalogueCodes();
  codes.push_back("en");
  for (const std::string& code : codes) {
    const auto catalogue = ReadPo(kPoFolder / (code + ".po"));
    std::map<std::string, std::string> owner;
    for (const char* caption : captions) {
      auto it = catalogue.find(caption);
      ASSERT_NE(it, catalogue.end()) << code << ": " << caption;
      for (const std::string& key : Mnemonics(it->second.msgstr)) {
        auto [first, inserted] = owner.emplace(key, it->second.msgstr);
        EXPECT_TRUE(inserted) << code << ": \"" << it->second.msgstr << "\" and \"" << first->second
                              << "\" share " << key;
      }
    }
  }
}

// Each catalogue is compiled into the build's locale folder and found by its full code
// (pt_BR and zh_CN included, not only their languages).
TEST(Catalogue, EveryCatalogueIsLoadedByItsCode) {
  const std::string locale = std::string(QUARVEL_BINARY_DIR) + "/locale";
  for (const std::string& code : TranslatedCatalogueCodes()) {
    const auto catalogue = ReadPo(kPoFolder / (code + ".po"));
    auto it = catalogue.find("&File");
    ASSERT_NE(it, catalogue.end()) << code;
    ASSERT_NE(it->second.msgstr, "&File") << code;
    SetTranslationLanguage(locale, code);
    EXPECT_EQ(_("&File"), it->second.msgstr) << code;
  }
  SetTranslationLanguage(locale, "");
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
