// Runs the quarvel executable the way users and scripts do.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "app/cli_runner.h"
#include "support/ntfs_images.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

using RunResult = test::CliResult;

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quarvel_cli_" + std::to_string(::getpid()));
    // Anything left in a folder with the same name is removed first, so no stray files can change
    // the totals the tests expect.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "tree/sub");
    std::ofstream(dir_ / "tree/a.txt") << std::string(100, 'a');
    std::ofstream(dir_ / "tree/sub/b.bin") << std::string(5000, 'b');
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs quarvel in dir_, which is why the tests look for relative outputs such as out.csv, a.csv
  // or state/... under dir_.
  RunResult Run(const std::string& args) { return test::RunQuarvelIn(dir_, args); }

  fs::path dir_;
};

TEST_F(CliTest, HelpVersionAndWindowedRuns) {
  struct Case {
    std::string args;
    int exit_code;
    std::string in_stdout;
    std::string in_stderr;
  };
  // Both help spellings exit 0. A run with nothing to do exits 2 with a hint, and "/export=" with
  // an empty value counts as no export at all.
  const Case cases[] = {
      {"--help", 0, "Usage: quarvel", ""},
      {"/help", 0, "Usage: quarvel", ""},
      {"--version", 0, "Quarvel 4.19", ""},
      {"", 2, "", "use --export, --summary or --help"},
      {"/export= tree", 2, "", "use --export, --summary or --help"},
  };
  // Without a display (or in a build without the window) a windowed run says what to do
  // instead of failing inside the toolkit.
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    unsetenv(variable);
  }
  for (const Case& c : cases) {
    RunResult r = Run(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args;
    // An empty expected text always passes, because find("") returns 0 rather than npos.
    EXPECT_NE(r.out.find(c.in_stdout), std::string::npos) << c.args << ": " << r.out;
    EXPECT_NE(r.err.find(c.in_stderr), std::string::npos) << c.args << ": " << r.err;
  }
}

TEST_F(CliTest, SummaryOfAFolder) {
  RunResult r = Run("--summary tree");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // 5100 is 100 + 5000 bytes, and the second field may be any number. The 2 and 1 match the two
  // files and the one subfolder sub.
  EXPECT_TRUE(std::regex_match(r.out, std::regex("5100\t[0-9]+\t2\t1\ttree\n"))) << r.out;
}

TEST_F(CliTest, SeveralTargetsAreNumberedInTheOrderGiven) {
  for (const char* name : {"zeta", "alpha"}) {
    fs::create_directories(dir_ / name);
    std::ofstream(dir_ / name / "f.txt") << name;
  }
  // zeta sorts after alpha, but was given first: its file is the unnumbered one.
  RunResult r = Run("--export=out.csv zeta alpha");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Reads a whole file from dir_. A file that does not exist reads as "", so a find on it gives
  // npos.
  const auto read = [&](const char* file) {
    std::ifstream in(dir_ / file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_NE(read("out.csv").find("zeta"), std::string::npos);
  // zeta's file does not name alpha, so each target is written to its own file rather than to one
  // shared file.
  EXPECT_EQ(read("out.csv").find("alpha"), std::string::npos);
  EXPECT_NE(read("out_1.csv").find("alpha"), std::string::npos);
  // --summary keeps that order too.
  r = Run("--summary zeta alpha");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_LT(r.out.find("zeta"), r.out.find("alpha")) << r.out;
}

TEST_F(CliTest, FirstExportSwitchWinsAndPlaceholdersExpand) {
  // Switch names match in any letter case and the first /export wins. %d is expanded to an
  // eight-digit folder and %T to six digits, and the folders in the path are created.
  RunResult r = Run("/Export=a.csv /EXPORT=b.csv /exportfiletypes=out/%d/types-%T.csv tree");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir_ / "a.csv"));
  EXPECT_FALSE(fs::exists(dir_ / "b.csv"));
  ASSERT_TRUE(fs::is_directory(dir_ / "out"));
  // out holds only the dated folder, so the first directory entry is that folder.
  auto dated = fs::directory_iterator(dir_ / "out")->path();
  EXPECT_TRUE(std::regex_match(dated.filename().string(), std::regex("[0-9]{8}")));
  auto types = fs::directory_iterator(dated)->path().filename().string();
  EXPECT_TRUE(std::regex_match(types, std::regex("types-[0-9]{6}\\.csv"))) << types;
}

TEST_F(CliTest, FailuresExitNonZeroWithOneLine) {
  // A missing folder, the same with an export, no target, and a file that is not NTFS must each
  // exit 1. Each prints exactly one line on stderr and creates no x.csv.
  for (const std::string args : {"--summary missing-folder", "/export=x.csv missing-folder",
                                 "--summary", "--summary not-ntfs.raw"}) {
    std::ofstream(dir_ / "not-ntfs.raw") << std::string(8192, 'z');
    RunResult r = Run(args);
    EXPECT_EQ(r.exit_code, 1) << args;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "x.csv"));
  }
}

// An NTFS image scanned through its MFT, dumped, and the dump scanned again: same totals.
TEST_F(CliTest, NtfsImageDumpAndExports) {
  std::string reason;
  std::string image = test::FixtureImage("ntfs-ptrn", reason);
  ASSERT_FALSE(image.empty()) << reason;
  RunResult scan = Run("--summary '" + image + "'");
  ASSERT_EQ(scan.exit_code, 0) << scan.err;
  EXPECT_TRUE(std::regex_match(scan.out, std::regex("9715585\t13438976\t24\t8\t.*\n"))) << scan.out;

  RunResult dump = Run("/dumpmftfile=dumps/ptrn '" + image + "'");
  ASSERT_EQ(dump.exit_code, 0) << dump.err;
  ASSERT_TRUE(fs::exists(dir_ / "dumps/ptrn.mft"));
  RunResult again = Run("--summary dumps/ptrn.mft");
  ASSERT_EQ(again.exit_code, 0) << again.err;
  // Every field but the last must match. The last field is the scanned name, which differs between
  // the image and its dump.
  EXPECT_EQ(again.out.substr(0, again.out.rfind('\t')), scan.out.substr(0, scan.out.rfind('\t')));

  RunResult exports = Run("/export=files.tsv /exportfiletypes=types.csv dumps/ptrn.mft");
  ASSERT_EQ(exports.exit_code, 0) << exports.err;
  std::ifstream tsv(dir_ / "files.tsv", std::ios::binary);
  std::string first_lines(2048, '\0');
  tsv.read(first_lines.data(), 2048);
  // Only the first 2048 bytes are read. The root row must show the quoted drive name, followed by
  // the same two totals as the summary.
  EXPECT_NE(first_lines.find("\"C:\\\"\t9715585\t13438976\t"), std::string::npos) << first_lines;

  // /dumpmftfile needs an NTFS source. On a plain folder it fails with one line and writes
  // nothing.
  RunResult folder = Run("/dumpmftfile=x.mft tree");
  EXPECT_EQ(folder.exit_code, 1);
  EXPECT_EQ(std::count(folder.err.begin(), folder.err.end(), '\n'), 1) << folder.err;
  EXPECT_FALSE(fs::exists(dir_ / "x.mft"));
}

TEST_F(CliTest, DebugLogHasALinePerStartStep) {
  RunResult r = Run("/debug --export=x.csv tree");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir_ / "x.csv"));
  // With /debug the log is written under state/Quarvel3/DebugLogs in the run folder, and each line
  // ends in CRLF.
  fs::path logs = dir_ / "state/Quarvel3/DebugLogs";
  ASSERT_TRUE(fs::is_directory(logs));
  std::string text;
  for (const auto& entry : fs::directory_iterator(logs)) {
    std::ifstream in(entry.path(), std::ios::binary);
    text.append(std::istreambuf_iterator<char>(in), {});
  }
  for (const char* step :
       {" L0 Quarvel64 4.19 Start\r\n",
        " L0 系统用户: ", " L0 命令行:  \"/debug\" \"--export=x.csv\"\r\n",
        " L0 DefaultLanguageCode=", " L0 Creating Mutex\r\n", " L0 正在终止\r\n"}) {
    EXPECT_NE(text.find(step), std::string::npos) << step << "\n" << text;
  }
  // A second run without /debug must leave the log folder with only the first run's file.
  Run("--summary tree");
  EXPECT_EQ(std::distance(fs::directory_iterator(logs), fs::directory_iterator()), 1)
      << "a run without /debug must not write a log";
}

}  // namespace
}  // namespace quarvel
