// Snapshots through the program: /snapshot=FILE saves the scan, and the snapshot given as a
// target gives back the same outputs as the scan it was saved from.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/cli_runner.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Two roots, one and two; the hard link puts b.bin's inode in one twice, and the name with bytes
// 0xff 0xfe is not valid UTF-8, so exports must carry the raw bytes.
class CliSnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is named by process id and cleared first, so files left by an earlier run cannot
    // mix into this one.
    dir_ = fs::temp_directory_path() / ("quarvel_cli_snapshot_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "one/sub");
    fs::create_directories(dir_ / "two");
    Write("one/a.txt", 100);
    Write("one/sub/b.bin", 5000);
    Write("one/odd \xff\xfe name", 3);
    Write("two/c.dat", 70000);
    fs::create_hard_link(dir_ / "one/sub/b.bin", dir_ / "one/b-again.bin");
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Write(const std::string& relative, size_t bytes) {
    std::ofstream(dir_ / relative, std::ios::binary) << std::string(bytes, 'x');
  }
  test::CliResult Run(const std::string& args) { return test::RunQuarvelIn(dir_, args); }

  fs::path dir_;
};

TEST_F(CliSnapshotTest, LoadedSnapshotExportsWhatTheScanExported) {
  const std::string all_columns = " /exportalldates=1 /exportallsizes=1 /exportmftrecno=1";
  // Two targets make two roots, so the export is written as scan.csv for one and scan_1.csv for
  // two.
  test::CliResult scan =
      Run("one two /export=scan.csv /snapshot=saved-%d.qvsnap /summary=1" + all_columns);
  ASSERT_EQ(scan.exit_code, 0) << scan.err;
  // The placeholders are replaced as in the other outputs' names.
  fs::path saved;
  // The saved file's name is not known in advance because %d is replaced, so it is found by its
  // extension; if several matched, the last one listed would win.
  for (const auto& entry : fs::directory_iterator(dir_)) {
    if (entry.path().extension() == ".qvsnap") saved = entry.path();
  }
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(saved.filename().string().find("%d"), std::string::npos);
  // Renamed without its extension it is still recognised by its content.
  fs::rename(saved, dir_ / "saved.data");

  // saved.data is the only target and carries no snapshot extension, so loading it must rest on
  // the file's content.
  test::CliResult load = Run("saved.data /export=load.csv /summary=1" + all_columns);
  ASSERT_EQ(load.exit_code, 0) << load.err;
  ASSERT_NE(Read(dir_ / "scan.csv").find("odd \xff\xfe name"), std::string::npos);
  ASSERT_NE(Read(dir_ / "scan_1.csv").find("c.dat"), std::string::npos);
  EXPECT_EQ(Read(dir_ / "load.csv"), Read(dir_ / "scan.csv"));
  EXPECT_EQ(Read(dir_ / "load_1.csv"), Read(dir_ / "scan_1.csv"));  // the second root
  // Both roots with the same totals; only the target named differs.
  auto totals = [](const std::string& summary) {
    std::string out;
    // Each line loses its last tab-separated field, the target name: "5100\t…\tone\n" becomes
    // "5100\t…\n". A final newline ends the loop because at then equals the size, so no empty line
    // is added.
    for (size_t at = 0; at < summary.size();) {
      const size_t end = summary.find('\n', at);
      const std::string line = summary.substr(at, end - at);
      out += line.substr(0, line.rfind('\t')) + "\n";
      at = end == std::string::npos ? summary.size() : end + 1;
    }
    return out;
  };
  EXPECT_EQ(totals(load.out), totals(scan.out));
}

TEST_F(CliSnapshotTest, RefusedOverItsInputAndBrokenOnesFailLikeAFileList) {
  ASSERT_EQ(Run("one /snapshot=saved.qvsnap").exit_code, 0);
  const std::string before = Read(dir_ / "saved.qvsnap");

  // The snapshot output is the same file as the target, so the run must fail and leave its bytes
  // as they were.
  test::CliResult over = Run("saved.qvsnap /snapshot=saved.qvsnap");
  EXPECT_EQ(over.exit_code, 1);
  EXPECT_FALSE(over.err.empty());
  EXPECT_EQ(Read(dir_ / "saved.qvsnap"), before);

  // A snapshot cut in half must fail with exit code 1, name the snapshot in stderr and create no
  // export.
  std::ofstream(dir_ / "cut.qvsnap", std::ios::binary) << before.substr(0, before.size() / 2);
  test::CliResult cut = Run("cut.qvsnap /export=cut.csv");
  EXPECT_EQ(cut.exit_code, 1);
  EXPECT_NE(cut.err.find("snapshot"), std::string::npos) << cut.err;
  EXPECT_FALSE(fs::exists(dir_ / "cut.csv"));
}

}  // namespace
}  // namespace quarvel
