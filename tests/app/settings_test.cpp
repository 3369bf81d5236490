/*
 * Checks SettingsFile, an INI store. Load reads a file into memory, the Read, Write, DeleteKey and
 * EraseSection calls work on that copy, and Save writes it back. Save returns false and leaves the
 * previous file untouched when it cannot replace it. Loading tolerates missing and malformed files
 * by returning the caller's defaults. GetIniFilePath picks a portable file beside the program or
 * one under the XDG configuration folder.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/app/settings.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quarvel_settings_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    path_ = (dir_ / "Quarvel3.ini").string();
  }
  void TearDown() override {
    // When the folder is bind-mounted read-only, it is unmounted first. Until then neither chmod
    // nor remove_all can change it.
    if (read_only_mount_) ::umount2(dir_.c_str(), MNT_DETACH);
    // Write permission is restored because FailedSaveKeepsTheOldFile removes it, and remove_all
    // would fail without it.
    fs::permissions(dir_, fs::perms::owner_all);
    fs::remove_all(dir_);
  }
  void WriteText(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  std::string ReadText() {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
  std::string path_;
  bool read_only_mount_ = false;
};

TEST_F(SettingsTest, ValueForms) {
  WriteText(
      "[frmQuarvelMain]\n"
      "a=TRUE\nb=yes\nc=Y\nd=FALSE\ne=no\nf=n\ng=1\nh=0\ni=maybe\n"
      "decimalplaces=3\nbad=12x\nneg=-4\n"
      "edFilterInclude_Text=Résumé \"*.tmp\"|日本\n");
  SettingsFile ini(path_);
  ini.Load();
  // Each default is the opposite of the expected value, so a key that fell back to its default
  // would fail the check.
  const std::pair<const char*, bool> bools[] = {{"a", true},  {"b", true},  {"c", true},
                                                {"d", false}, {"e", false}, {"f", false},
                                                {"g", true},  {"h", false}};
  for (const auto& [key, expected] : bools) {
    EXPECT_EQ(ini.ReadBool(kMainSection, key, !expected), expected) << key;
  }
  // An unrecognised word such as "maybe" yields the default.
  EXPECT_TRUE(ini.ReadBool(kMainSection, "i", true));
  EXPECT_FALSE(ini.ReadBool(kMainSection, "missing", false));
  EXPECT_EQ(ini.ReadInteger(kMainSection, "decimalplaces", 1), 3);
  // "12x" is not a whole integer, so the default 1 is returned, while "-4" parses.
  EXPECT_EQ(ini.ReadInteger(kMainSection, "bad", 1), 1);
  EXPECT_EQ(ini.ReadInteger(kMainSection, "neg", 1), -4);
  EXPECT_EQ(ini.ReadString(kMainSection, "edFilterInclude_Text"), "Résumé \"*.tmp\"|日本");
}

TEST_F(SettingsTest, WritesPlainIniAndKeepsSectionsApart) {
  SettingsFile ini(path_);
  ini.WriteBool(kMainSection, "actRunAsAdmin_Checked", false);
  ini.WriteInteger(kMainSection, "maxfiles", 1000);
  ini.WriteString(kHistorySection, "search1", "*.iso | 日本");
  ini.WriteInteger(kHistorySection, "numitems", 1);
  ini.WriteString(kCustomFoldersSection, "CustomFolder1", "/home/ann");
  ASSERT_TRUE(ini.Save());
  std::string text = ReadText();
  // Values are written as "key = VALUE", with booleans as upper-case words.
  EXPECT_NE(text.find("actRunAsAdmin_Checked = FALSE"), std::string::npos) << text;
  EXPECT_NE(text.find("[history]"), std::string::npos);

  // EraseSection drops a whole section and DeleteKey drops one key. Reloading into a new object
  // checks that the file itself changed.
  ini.EraseSection(kHistorySection);
  ini.DeleteKey(kMainSection, "maxfiles");
  ASSERT_TRUE(ini.Save());
  SettingsFile again(path_);
  again.Load();
  EXPECT_FALSE(again.HasKey(kHistorySection, "search1"));
  EXPECT_FALSE(again.HasKey(kMainSection, "maxfiles"));
  EXPECT_EQ(again.ReadString(kCustomFoldersSection, "CustomFolder1"), "/home/ann");
  EXPECT_FALSE(again.ReadBool(kMainSection, "actRunAsAdmin_Checked", true));
}

TEST_F(SettingsTest, MalformedFileNeverStopsReading) {
  // The explicit length 48 keeps the NUL byte and everything after it. The text has a BOM, an
  // unclosed header, control bytes and an empty key, and Load must still return defaults.
  WriteText(std::string("\xEF\xBB\xBF[frmQuarvelMain\nlanguage=de\n\0\x01garbage=\n[x]\n=\n", 48));
  SettingsFile ini(path_);
  ini.Load();
  EXPECT_EQ(ini.ReadInteger(kMainSection, "decimalplaces", 1), 1);
  // A file that does not exist loads as empty.
  SettingsFile missing((dir_ / "none.ini").string());
  missing.Load();
  EXPECT_EQ(missing.ReadString(kMainSection, "language", "en"), "en");
}

TEST_F(SettingsTest, FailedSaveKeepsTheOldFile) {
  WriteText("[frmQuarvelMain]\nlanguage=de\n");
  SettingsFile ini(path_);
  ini.Load();
  ini.WriteString(kMainSection, "language", "fr");
  // Permissions do not stop root: there the folder becomes a read-only bind mount of itself.
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  if (::geteuid() == 0) {
    ASSERT_EQ(::mount(dir_.c_str(), dir_.c_str(), nullptr, MS_BIND, nullptr), 0)
        << std::strerror(errno);
    read_only_mount_ = true;
    ASSERT_EQ(::mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
  }
  EXPECT_FALSE(ini.Save());
  // The file still holds its old content byte for byte.
  EXPECT_EQ(ReadText(), "[frmQuarvelMain]\nlanguage=de\n");
}

TEST_F(SettingsTest, SaveReplacesAtomically) {
  // The target is a folder: the rename fails, nothing is left behind.
  fs::create_directories(path_);
  SettingsFile ini(path_);
  ini.WriteString(kMainSection, "language", "fr");
  EXPECT_FALSE(ini.Save());
  EXPECT_TRUE(fs::is_directory(path_));
  size_t leftovers = 0;
  // Counts every entry except the target itself, so any temporary file left behind by the failed
  // save would show up.
  for (const auto& entry : fs::directory_iterator(dir_)) leftovers += entry.path() != path_;
  EXPECT_EQ(leftovers, 0u);
}

TEST_F(SettingsTest, IniLocation) {
  // A program folder other than /usr/bin or /usr/local/bin means portable mode, with the INI next
  // to the program.
  IniLocation portable = GetIniFilePath(dir_.string());
  EXPECT_TRUE(portable.portable_mode);
  EXPECT_EQ(portable.path, (dir_ / "Quarvel3.ini").string());

  ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  for (const char* installed : {"/usr/bin", "/usr/local/bin"}) {
    IniLocation loc = GetIniFilePath(installed);
    EXPECT_FALSE(loc.portable_mode) << installed;
    EXPECT_EQ(loc.path, (dir_ / "config/Quarvel3/Quarvel3.ini").string());
    EXPECT_TRUE(fs::is_directory(dir_ / "config/Quarvel3"));
  }
  ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace quarvel
