// The desktop entry, the MIME package and the AppStream description carry their texts in every
// language of the program's catalogues, taken from those catalogues, and stay valid files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "core/app/desktop_entries.h"
#include "core/app/metainfo_text.h"
#include "core/i18n/translations.h"
#include "support/prerequisites.h"
#include "support/text_files.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

const std::string kBuildLocale = std::string(QUARVEL_BINARY_DIR) + "/locale";

using test::HaveProgram;
using test::ReadText;
using test::WriteText;

// The value of `key` in a desktop entry ("" when the key is missing).
std::string KeyValue(const std::string& entry, const std::string& key) {
  const std::string start = "\n" + key + "=";
  size_t at = entry.find(start);
  if (at == std::string::npos) return "";
  at += start.size();
  return entry.substr(at, entry.find('\n', at) - at);
}

// XML character data as a reader sees it (the five entities undone).
std::string XmlUnescaped(std::string text) {
  const std::pair<std::string, std::string> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, character] : entities) {
    for (size_t at = text.find(entity); at != std::string::npos;
         at = text.find(entity, at + character.size())) {
      text.replace(at, entity.size(), character);
    }
  }
  return text;
}

// The texts of every `<tag xml:lang="code">` element.
std::vector<std::string> ElementTexts(const std::string& xml, const std::string& tag,
                                      const std::string& code) {
  const std::regex element("<" + tag + " xml:lang=\"" + code + "\">([^<]*)</" + tag + ">");
  std::vector<std::string> texts;
  for (std::sregex_iterator it(xml.begin(), xml.end(), element), end; it != end; ++it) {
    texts.push_back(XmlUnescaped((*it)[1].str()));
  }
  return texts;
}

class DesktopFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = fs::temp_directory_path() /
            ("quarvel-desktop-" + std::string(test->name()) + "-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

// Each language of the build's catalogues, with its generic name, which tells the languages
// apart (pt_BR must not get another Portuguese or Spanish text, zh_CN not the Japanese).
TEST(DesktopTranslations, EveryLanguageIsInEveryFile) {
  struct Case {
    std::string code;
    std::string generic_name;
  };
  const Case cases[] = {
      {"de", "Speicherplatzanalyse"},
      {"es", "Analizador de espacio en disco"},
      {"fr", "Analyseur d'espace disque"},
      {"ja", "ディスク使用量アナライザー"},
      {"pt_BR", "Analisador de espaço em disco"},
      {"ru", "Анализатор дискового пространства"},
      {"zh_CN", "磁盘空间分析器"},
  };
  const Translations texts(kBuildLocale);
  std::vector<std::string> codes;
  for (const Case& c : cases) codes.push_back(c.code);
  ASSERT_EQ(texts.Codes(), codes);

  const std::string entry = DesktopEntryText("quarvel", "quarvel", texts);
  const std::string mime = MimePackageText(texts);
  const std::string metainfo = MetainfoText(texts);
  EXPECT_EQ(texts.Missing(), std::vector<std::string>{});
  const std::string english_comment = KeyValue(entry, "Comment");
  EXPECT_EQ(english_comment, "Show where the disk space goes");
  EXPECT_EQ(KeyValue(entry, "Name"), "Quarvel");

  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_FALSE(KeyValue(entry, "Name[" + c.code + "]").empty());
    EXPECT_EQ(KeyValue(entry, "GenericName[" + c.code + "]"), c.generic_name);
    const std::string comment = KeyValue(entry, "Comment[" + c.code + "]");
    EXPECT_FALSE(comment.empty());
    EXPECT_NE(comment, english_comment);
    const std::string keywords = KeyValue(entry, "Keywords[" + c.code + "]");
    EXPECT_TRUE(keywords.ends_with(";")) << keywords;

    // One description per MIME type, none empty.
    const std::vector<std::string> comments = ElementTexts(mime, "comment", c.code);
    EXPECT_EQ(comments.size(), 3u);
    for (const std::string& text : comments) EXPECT_FALSE(text.empty());

    EXPECT_EQ(ElementTexts(metainfo, "name", c.code).size(), 1u);
    EXPECT_EQ(ElementTexts(metainfo, "summary", c.code), std::vector<std::string>{comment});
    EXPECT_EQ(ElementTexts(metainfo, "p", c.code).size(), 1u);
    EXPECT_EQ(ElementTexts(metainfo, "li", c.code).size(), 5u);
  }
}

// The files as the desktop's own tools read them: the entry and the AppStream description
// pass their validators, and shared-mime-info keeps each language's description.
TEST_F(DesktopFiles, TheDesktopToolsAcceptTheFiles) {
  const Translations texts(kBuildLocale);
  WriteText(root_ / "quarvel.desktop", DesktopEntryText("quarvel", "quarvel", texts));
  WriteText(root_ / "org.quarvel.quarvel.metainfo.xml", MetainfoText(texts));
  WriteText(root_ / "mime/packages/quarvel-mft.xml", MimePackageText(texts));

  QUARVEL_REQUIRE(HaveProgram("desktop-file-validate"),
                  "desktop-file-validate (desktop-file-utils) is not installed");
  EXPECT_EQ(
      std::system(("desktop-file-validate '" + (root_ / "quarvel.desktop").string() + "'").c_str()),
      0);
  QUARVEL_REQUIRE(HaveProgram("appstreamcli"), "appstreamcli (appstream) is not installed");
  const fs::path log = root_ / "appstream.log";
  const int status = std::system(("appstreamcli validate --no-net '" +
                                  (root_ / "org.quarvel.quarvel.metainfo.xml").string() + "' >'" +
                                  log.string() + "' 2>&1")
                                     .c_str());
  EXPECT_EQ(status, 0) << ReadText(log);
  QUARVEL_REQUIRE(HaveProgram("update-mime-database"),
                  "update-mime-database (shared-mime-info) is not installed");
  ASSERT_EQ(std::system(("update-mime-database '" + (root_ / "mime").string() + "'").c_str()), 0);
  const std::string type = ReadText(root_ / "mime/application/x-quarvel-mft.xml");
  for (const std::string& code : texts.Codes()) {
    EXPECT_EQ(ElementTexts(type, "comment", code).size(), 1u) << code << "\n" << type;
  }
}

// A catalogue folder made for the test from .po texts (msgfmt compiles them).
class DesktopFilesWithOwnCatalogues : public DesktopFiles {
 protected:
  void AddCatalogue(const std::string& code, const std::string& po_entries) {
    const fs::path folder = root_ / code / "LC_MESSAGES";
    WriteText(root_ / (code + ".po"),
              "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n" + po_entries);
    fs::create_directories(folder);
    ASSERT_EQ(std::system(("msgfmt -o '" + (folder / "default.mo").string() + "' '" +
                           (root_ / (code + ".po")).string() + "'")
                              .c_str()),
              0);
  }
};

// Translators' texts are data: markup and line breaks in them are escaped, a language whose
// code cannot name a locale is left out, and a text a catalogue lacks is reported and its
// key left out rather than filled with another language.
TEST_F(DesktopFilesWithOwnCatalogues, TranslatedTextsAreEscapedAndGapsReported) {
  QUARVEL_REQUIRE(HaveProgram("msgfmt"), "msgfmt (gettext) is not installed");
  AddCatalogue("de",
               "msgid \"Disk Space Analyser\"\nmsgstr \"Platz & <Plätze>\"\n\n"
               "msgid \"Show where the disk space goes\"\nmsgstr \"eins\\nzwei\\\\drei\"\n\n"
               "msgid \"Quarvel MFT dump\"\nmsgstr \"Abbild \\\"<MFT>\\\" & mehr\"\n");
  AddCatalogue("x]y", "msgid \"Disk Space Analyser\"\nmsgstr \"broken key\"\n");
  fs::create_directories(root_ / "fr/LC_MESSAGES");  // a folder without a catalogue

  const Translations texts(root_.string());
  EXPECT_EQ(texts.Codes(), std::vector<std::string>{"de"});
  const std::string entry = DesktopEntryText("quarvel", "quarvel", texts);
  const std::string mime = MimePackageText(texts);

  EXPECT_EQ(KeyValue(entry, "GenericName[de]"), "Platz & <Plätze>");
  EXPECT_EQ(KeyValue(entry, "Comment[de]"), "eins\\nzwei\\\\drei");
  EXPECT_EQ(KeyValue(entry, "Name[de]"), "");  // not in the catalogue
  EXPECT_EQ(entry.find("broken key"), std::string::npos);
  EXPECT_NE(
      mime.find("<comment xml:lang=\"de\">Abbild &quot;&lt;MFT&gt;&quot; &amp; mehr</comment>"),
      std::string::npos)
      << mime;

  const std::vector<std::string>& missing = texts.Missing();
  EXPECT_NE(std::find(missing.begin(), missing.end(), "de: Quarvel (program name)"), missing.end());
  EXPECT_NE(std::find(missing.begin(), missing.end(), "de: Quarvel scan snapshot"), missing.end());
  // English is built in: its texts are never missing, with or without a folder.
  for (const std::string& text : missing) EXPECT_FALSE(text.starts_with("en: ")) << text;
}

// A translated keyword list that forgot its closing ";" still ends with one.
TEST_F(DesktopFilesWithOwnCatalogues, AKeywordListAlwaysEndsWithItsSeparator) {
  QUARVEL_REQUIRE(HaveProgram("msgfmt"), "msgfmt (gettext) is not installed");
  AddCatalogue("de", "msgid \"disk;space;usage;treemap;NTFS;MFT;\"\nmsgstr \"Platte;Platz\"\n");
  const Translations texts(root_.string());
  EXPECT_EQ(KeyValue(DesktopEntryText("quarvel", "quarvel", texts), "Keywords[de]"),
            "Platte;Platz;");
}

TEST(DesktopTranslations, LocaleNames) {
  struct Case {
    const char* code;
    bool valid;
  } cases[] = {
      {"de", true},       {"pt_BR", true},       {"zh_CN", true},  {"ast", true},
      {"sr@latin", true}, {"sr_RS@latin", true}, {"", false},      {"d", false},
      {"deut", false},    {"DE", false},         {"pt_br", false}, {"pt_BRA", false},
      {"pt-BR", false},   {"de@", false},        {"x]y", false},   {"de\n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsLocaleName(c.code), c.valid) << c.code;
}

}  // namespace
}  // namespace quarvel
