// The quarvel executable as users meet it outside the build folder: copied elsewhere without
// its locale folder, with a settings file beside it, and under a locale that writes numbers
// differently from the exports.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "support/ntfs_images.h"
#include "support/test_locale.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

constexpr std::time_t k2000 = 946684800;   // 2000-01-01 00:00 UTC
constexpr std::time_t k2001 = 978307200;   // 2001-01-01 00:00 UTC
constexpr std::time_t k2024 = 1714564800;  // 2024-05-01 12:00 UTC

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The lines of an export without its byte order mark and line ends.
std::vector<std::string> Lines(std::string text) {
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The row whose quoted path ends with `suffix`, or "" when there is none.
std::string RowEndingWith(const std::vector<std::string>& lines, const std::string& suffix) {
  for (const std::string& line : lines) {
    size_t end = line.find("\",");
    if (end != std::string::npos && line.substr(0, end).ends_with(suffix)) return line;
  }
  return {};
}

// tree/
//   new/deep/b.txt   5000 bytes, changed 2024-05-01 12:00 UTC
//   old/a.txt        100 bytes, changed 2001-01-01
// Every folder itself was changed 2000-01-01.
class CliOutsideTheBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "tree/new/deep");
    fs::create_directories(dir_ / "tree/old");
    std::ofstream(dir_ / "tree/new/deep/b.txt") << std::string(5000, 'b');
    std::ofstream(dir_ / "tree/old/a.txt") << std::string(100, 'a');
    SetModified("tree/new/deep/b.txt", k2024);
    SetModified("tree/old/a.txt", k2001);
    for (const char* folder : {"tree/new/deep", "tree/new", "tree/old", "tree"}) {
      SetModified(folder, k2000);
    }
  }

  void SetModified(const std::string& path, std::time_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir_ / path).c_str(), times, 0), 0) << path;
  }

  // Runs `binary args` in the test folder with `environment` (assignments) in front; UTC is
  // the local time so export dates are fixed. Returns the exit status; output in `output`.
  int Run(const std::string& binary, const std::string& environment, const std::string& args,
          std::string& output) {
    std::string command = "cd '" + dir_.path() + "' && env TZ=UTC XDG_STATE_HOME='" + dir_.path() +
                          "/state' XDG_CONFIG_HOME='" + dir_.path() + "/config' " + environment +
                          " '" + binary + "' " + args + " 2>&1";
    output.clear();
    return test::RunCommand(command, &output);
  }

  test::TempDir dir_;
};

// A copy of the program without a locale folder beside it still writes the English header,
// and reads ShowMaxModifiedDate from the settings file beside it (default on).
TEST_F(CliOutsideTheBuild, MovedBinarySpeaksEnglishAndReadsItsSettings) {
  fs::create_directories(dir_ / "bin");
  const std::string binary = dir_ / "bin/quarvel";
  fs::copy_file(std::string(QUARVEL_BINARY_DIR) + "/quarvel", binary);
  ASSERT_FALSE(fs::exists(dir_ / "bin/locale"));

  struct Case {
    std::optional<std::string> settings;  // Quarvel3.ini beside the copy
    const char* root_date;
    const char* new_date;
    const char* old_date;
  };
  const Case cases[] = {
      {std::nullopt, "2024/05/01 12:00:00", "2024/05/01 12:00:00", "2001/01/01 00:00:00"},
      {"[frmQuarvelMain]\nShowMaxModifiedDate=1\n", "2024/05/01 12:00:00", "2024/05/01 12:00:00",
       "2001/01/01 00:00:00"},
      {"[frmQuarvelMain]\nShowMaxModifiedDate=0\n", "2000/01/01 00:00:00", "2000/01/01 00:00:00",
       "2000/01/01 00:00:00"},
  };
  for (const Case& c : cases) {
    fs::remove(dir_ / "bin/Quarvel3.ini");
    if (c.settings) std::ofstream(dir_ / "bin/Quarvel3.ini") << *c.settings;
    std::string output;
    ASSERT_EQ(Run(binary, "LANG=C.UTF-8", "/export=x.csv /sortby=3 tree", output), 0) << output;
    std::vector<std::string> lines = Lines(ReadFile(dir_ / "x.csv"));
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "File Name,Size,Allocated,Modified,Attributes,Files,Folders");
    const std::string label = c.settings.value_or("no settings file");
    EXPECT_NE(RowEndingWith(lines, "/tree/").find(c.root_date), std::string::npos) << label;
    EXPECT_NE(RowEndingWith(lines, "/tree/new/").find(c.new_date), std::string::npos) << label;
    EXPECT_NE(RowEndingWith(lines, "/tree/old/").find(c.old_date), std::string::npos) << label;
    // /sortby=3: the folder with the newest date first (equal dates: reversed name order).
    const bool new_first = lines[2].find("/tree/new/") != std::string::npos;
    EXPECT_EQ(new_first, c.root_date == cases[0].root_date) << label << "\n" << lines[2];
  }
}

// Under de_DE.UTF-8 a size term in a filter takes a decimal comma, while the rows of the file
// list and the numbers of the file types list stay byte for byte what they are under "C"
// (with "." in decimals); the column titles come from the German catalogue.
TEST_F(CliOutsideTheBuild, FiltersReadTheLocalesCommaButExportsKeepThePoint) {
  std::string reason;
  const std::string german = test::GeneratedLocale("de_DE", reason);
  ASSERT_FALSE(german.empty()) << reason;
  const std::string binary = std::string(QUARVEL_BINARY_DIR) + "/quarvel";
  const std::string common = "/exportpercentofparent=1 /exportfiletypes=";
  std::string output;
  ASSERT_EQ(Run(binary, "LOCPATH='" + test::GeneratedLocalePath() + "' LC_ALL= LANG=" + german,
                "'/filter=>1,5K' /export=de.csv " + common + "de-types.csv tree", output),
            0)
      << output;
  ASSERT_EQ(Run(binary, "LC_ALL= LANG=C",
                "'/filter=>1.5K' /export=c.csv " + common + "c-types.csv tree", output),
            0)
      << output;
  const std::string de = ReadFile(dir_ / "de.csv");
  EXPECT_NE(de.find("/tree/new/deep/b.txt\",5000,"), std::string::npos) << de;
  EXPECT_EQ(de.find("a.txt"), std::string::npos) << de;
  auto rows = [](const std::string& text) { return text.substr(text.find('\n') + 1); };
  EXPECT_EQ(rows(de), rows(ReadFile(dir_ / "c.csv")));
  EXPECT_TRUE(
      de.starts_with("\xEF\xBB\xBF"
                     "Dateiname,Größe,"))
      << de;
  // The file type descriptions come in the user's language; every number stays the same.
  auto numbers = [&rows](const std::string& text) {
    std::string out;
    for (const std::string& line : Lines(rows(text))) {
      out += line.substr(line.rfind('"') + 1) + "\n";
    }
    return out;
  };
  const std::string types = ReadFile(dir_ / "de-types.csv");
  EXPECT_TRUE(numbers(types).starts_with(",100.000,5000,")) << types;
  EXPECT_EQ(numbers(types), numbers(ReadFile(dir_ / "c-types.csv")));
}

}  // namespace
}  // namespace quarvel
