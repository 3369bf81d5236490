// /compare through the program: a folder scanned, exported, changed and scanned again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/cli_runner.h"
#include "export/export_test_util.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

class CliCompareTest : public ::testing::Test {
 protected:
  // Builds the earlier state and exports it to before.csv, then changes the tree: a.txt shrinks
  // from 100 to 40 bytes, old/ and its 30-byte x.bin go, and a 7-byte new/n.bin appears, so ann
  // falls from 130 to 47 bytes.
  void SetUp() override {
    // The process id keeps test processes running at the same time from sharing one folder.
    dir_ = fs::temp_directory_path() / ("quarvel_cli_compare_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "ann/old");
    std::ofstream(dir_ / "ann/a.txt") << std::string(100, 'a');
    std::ofstream(dir_ / "ann/old/x.bin") << std::string(30, 'x');
    test::CliResult before = Run("/export=before.csv ann");
    // A failed export stops the test here, before anything is changed.
    ASSERT_EQ(before.exit_code, 0) << before.err;
    std::ofstream(dir_ / "ann/a.txt") << std::string(40, 'a');
    fs::remove_all(dir_ / "ann/old");
    fs::create_directories(dir_ / "ann/new");
    std::ofstream(dir_ / "ann/new/n.bin") << std::string(7, 'n');
  }
  void TearDown() override { fs::remove_all(dir_); }

  test::CliResult Run(const std::string& args) { return test::RunQuarvelIn(dir_, args); }

  fs::path dir_;
};

TEST_F(CliCompareTest, ExportListsEveryChangeAndSummaryTheRootsChange) {
  test::CliResult r = Run("/export=after.csv /compare=before.csv ann");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string csv = testing::ReadBytes((dir_ / "after.csv").string());
  const std::string ann = (dir_ / "ann").string();
  // The path cell, then the changes after the seven usual cells.
  for (const std::string& row : {
           "\"" + ann + "/\",47,",
           "\"" + ann + "/a.txt\",40,",
           "\"" + ann + "/new/n.bin\",7,",
           "\"" + ann + "/old/\",0,0,",
           "\"" + ann + "/old/x.bin\",0,0,",
       }) {
    EXPECT_NE(csv.find(row), std::string::npos) << row << "\n" << csv;
  }
  // Traced: ann changes by 47 - 130 = -83, with no allocated or file change because one file left
  // and one came; a.txt changes by 40 - 100 = -60; n.bin and x.bin each add or take away 4096
  // allocated bytes and one file.
  for (const char* ending : {",-83,0,0,shrunk\r\n", ",-60,0,0,shrunk\r\n", ",7,4096,1,new\r\n",
                             ",-30,-4096,-1,removed\r\n"}) {
    EXPECT_NE(csv.find(ending), std::string::npos) << ending << "\n" << csv;
  }
  EXPECT_NE(csv.find(",Size Change,Allocated Change,Files Change,Change\r\n"), std::string::npos);

  test::CliResult summary = Run("--summary /compare=before.csv ann");
  ASSERT_EQ(summary.exit_code, 0) << summary.err;
  // A summary line ends with the root's size change after its last tab.
  EXPECT_EQ(summary.out.substr(summary.out.rfind('\t')), "\t-83\n") << summary.out;
}

TEST_F(CliCompareTest, BadEarlierScansAndOutputsAreRefused) {
  struct Case {
    std::string args;
    int exit_code;
    std::string in_stderr;
  };
  const Case cases[] = {
      {"--summary /compare=missing.csv ann", 2, "missing.csv"},
      {"/compare=before.csv ann", 2, "give one of them"},
      {"/export=x.json /compare=before.csv ann", 2, "JSON"},
      {"/export=before.csv /compare=before.csv ann", 1, "never replaces it"},
  };
  // Each case must fail with its exit code and name its cause on stderr; the first three exit 2,
  // and naming before.csv as both output and earlier scan exits 1.
  for (const Case& c : cases) {
    test::CliResult r = Run(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.in_stderr), std::string::npos) << c.args << ": " << r.err;
  }
  // The earlier file was never touched.
  EXPECT_NE(testing::ReadBytes((dir_ / "before.csv").string()).find("old/x.bin"),
            std::string::npos);
}

}  // namespace
}  // namespace quarvel
