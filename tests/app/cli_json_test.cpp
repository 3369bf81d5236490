// The .json export and import through the program, checked against du, gdu and ncdu.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/cli_runner.h"
#include "support/prerequisites.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

// Standard output of a shell command.
std::string Capture(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  ::pclose(pipe);
  return out;
}

uint64_t FirstNumber(const std::string& text) {
  return std::strtoull(text.c_str() + text.find_first_of("0123456789"), nullptr, 10);
}

bool HaveTool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

struct Totals {
  uint64_t size = 0;
  uint64_t allocated = 0;
};

// The first line of --summary: size, allocated, files, folders, path.
Totals SummaryTotals(const std::string& out) {
  Totals t;
  std::istringstream line(out);
  line >> t.size >> t.allocated;
  return t;
}

class CliJsonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quarvel_cli_json_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "tree/sub/deeper");
    Write("tree/a.txt", 100);
    Write("tree/sub/b.bin", 5000);
    Write("tree/sub/deeper/c.bin", 123457);
    Write("tree/odd \x01 \xff name", 3);
    fs::create_hard_link(dir_ / "tree/sub/b.bin", dir_ / "tree/b-again.bin");
    fs::create_symlink("a.txt", dir_ / "tree/sym");
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Write(const std::string& relative, size_t bytes) {
    std::ofstream(dir_ / relative, std::ios::binary) << std::string(bytes, 'x');
  }
  test::CliResult Run(const std::string& args) { return test::RunQuarvelIn(dir_, args); }

  // What du counts for the tree without the folders' own sizes (which this program's totals
  // leave out): apparent bytes and allocated bytes, each inode once.
  Totals DuTotalsOfFiles() {
    const std::string tree = (dir_ / "tree").string();
    Totals t;
    t.size = FirstNumber(Capture("du -sb '" + tree + "'"));
    t.allocated = FirstNumber(Capture("du -sB1 '" + tree + "'"));
    for (const auto& entry : fs::recursive_directory_iterator(tree)) {
      if (!entry.is_directory() || entry.is_symlink()) continue;
      struct stat st {};
      ::lstat(entry.path().c_str(), &st);
      t.size -= static_cast<uint64_t>(st.st_size);
      t.allocated -= static_cast<uint64_t>(st.st_blocks) * 512;
    }
    struct stat st {};
    ::lstat(tree.c_str(), &st);
    t.size -= static_cast<uint64_t>(st.st_size);
    t.allocated -= static_cast<uint64_t>(st.st_blocks) * 512;
    return t;
  }

  fs::path dir_;
};

TEST_F(CliJsonTest, ExportImportsBackWithTheSameTotals) {
  test::CliResult scan = Run("--summary /export=scan.json tree");
  ASSERT_EQ(scan.exit_code, 0) << scan.err;
  const std::string json = [&] {
    std::ifstream in(dir_ / "scan.json", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  ASSERT_EQ(json.rfind("[1,2,{\"progname\":\"quarvel\"", 0), 0u) << json.substr(0, 80);
  EXPECT_NE(json.find("\"odd \\u0001 \xff name\""), std::string::npos) << "exact name bytes";

  test::CliResult back = Run("--summary scan.json");
  ASSERT_EQ(back.exit_code, 0) << back.err;
  // The same size, allocated, file and folder figures; only the path differs.
  EXPECT_EQ(back.out.substr(0, back.out.rfind('\t')), scan.out.substr(0, scan.out.rfind('\t')));

  // The hard link's allocation is in the totals once, as du counts it.
  EXPECT_EQ(SummaryTotals(scan.out).allocated, DuTotalsOfFiles().allocated);
}

TEST_F(CliJsonTest, ReadErrorsInTheFileExitThree) {
  std::ofstream(dir_ / "unread.json") << R"([1,2,{},[{"name":"/x"},{"name":"f","asize":1},)"
                                      << R"([{"name":"locked","read_error":true}]]])";
  test::CliResult r = Run("--summary unread.json");
  EXPECT_EQ(r.exit_code, 3) << r.err;
  EXPECT_NE(r.err.find("1 unreadable folder"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("/x/locked"), std::string::npos) << r.err;

  std::ofstream(dir_ / "broken.json") << R"([1,2,{},[{"name":"/x"},{"name":"f")";
  r = Run("--summary broken.json");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("Failed to import JSON file"), std::string::npos) << r.err;
}

TEST_F(CliJsonTest, GduAndNcduReadTheExportWithDusTotals) {
  QUARVEL_REQUIRE(HaveTool("gdu") && HaveTool("ncdu") && HaveTool("du"),
                  "gdu, ncdu or du is not installed");
  test::CliResult scan = Run("--summary /export=scan.json tree");
  ASSERT_EQ(scan.exit_code, 0) << scan.err;
  const Totals du = DuTotalsOfFiles();
  const std::string json = (dir_ / "scan.json").string();

  // gdu counts each inode once for both figures, as du does, and gives every folder it reads
  // from a file 4096 bytes of its own (whatever the file says).
  std::istringstream summary(scan.out);
  uint64_t size, allocated, files, folders;
  summary >> size >> allocated >> files >> folders;
  const uint64_t gdu_folders = 4096 * (folders + 1);
  EXPECT_EQ(FirstNumber(Capture("gdu -f '" + json + "' -n -p -s --no-prefix")),
            du.allocated + gdu_folders);
  EXPECT_EQ(FirstNumber(Capture("gdu -f '" + json + "' -n -p -s -a --no-prefix")),
            du.size + gdu_folders);

  // ncdu has no plain-text total; what it read from the file it writes out again, and that
  // carries the same totals.
  const std::string again = (dir_ / "again.json").string();
  ASSERT_EQ(std::system(
                ("ncdu --ignore-config -f '" + json + "' -o '" + again + "' 2>/dev/null").c_str()),
            0);
  test::CliResult back = Run("--summary again.json");
  ASSERT_EQ(back.exit_code, 0) << back.err;
  EXPECT_EQ(back.out.substr(0, back.out.rfind('\t')), scan.out.substr(0, scan.out.rfind('\t')));
}

}  // namespace
}  // namespace quarvel
