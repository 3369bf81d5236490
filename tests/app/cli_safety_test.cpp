// Bad command lines and unwritable outputs, run through the quarvel executable: every case
// must end with its exit code and one line on stderr, leave every input byte for byte as it
// was, and leave no temporary or partial output behind.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "app/cli_runner.h"
#include "support/ntfs_images.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

uint64_t Fnv1a(const std::string& bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

size_t Lines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A folder holding every kind of input (a small NTFS image, its MFT dump, a CSV file list
// exported from it, a folder, a FIFO) and a 64 KiB tmpfs filled to the last byte.
class CliSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::geteuid(), 0u) << "these tests mount a tmpfs and need root";
    dir_ = fs::temp_directory_path() / ("quarvel_safety_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "tree/sub");
    std::ofstream(dir_ / "tree/a.txt") << std::string(100, 'a');
    std::ofstream(dir_ / "tree/sub/b.bin") << std::string(5000, 'b');

    ASSERT_EQ(
        test::RunCommand("truncate -s 8M '" + Path("v.raw") + "' && mkntfs -F -q -f -c 4096 '" +
                         Path("v.raw") + "' >/dev/null 2>&1"),
        0)
        << "mkntfs (package ntfs-3g) is needed";
    Prepare("--dumpmftfile=v.mft v.raw");
    Prepare("--export=list.csv v.raw");
    fs::copy_file(dir_ / "list.csv", dir_ / "multi_1.csv");
    fs::create_hard_link(dir_ / "v.raw", dir_ / "v-link.png");  // the image under a .png name
    fs::create_symlink("list.csv", dir_ / "list-link.png");
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);

    fs::create_directories(dir_ / "full");
    ASSERT_EQ(::mount("tmpfs", Path("full").c_str(), "tmpfs", 0, "size=64k"), 0)
        << std::strerror(errno);
    mounted_ = true;
    std::ofstream(dir_ / "full/kept.csv") << "old content";
    test::RunCommand("dd if=/dev/zero of='" + Path("full/filler") + "' bs=4k 2>/dev/null");

    for (const char* input : {"v.raw", "v.mft", "list.csv", "multi_1.csv", "full/kept.csv"}) {
      hashes_[input] = Fnv1a(ReadBytes(dir_ / input));
    }
  }
  void TearDown() override {
    if (mounted_) ::umount2(Path("full").c_str(), MNT_DETACH);
    fs::remove_all(dir_);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void Prepare(const std::string& args) {
    test::CliResult r = test::RunQuarvelIn(dir_, args);
    ASSERT_EQ(r.exit_code, 0) << args << ": " << r.err;
  }
  // Temporary files of outputs, anywhere below the folder.
  std::vector<std::string> LeftoverTemporaryFiles() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      if (entry.path().filename().string().find(".quarvel-") != std::string::npos) {
        found.push_back(entry.path().string());
      }
    }
    return found;
  }

  fs::path dir_;
  bool mounted_ = false;
  std::map<std::string, uint64_t> hashes_;
};

TEST_F(CliSafetyTest, RefusedAndFailedRunsLeaveInputsAndOutputsAlone) {
  struct Case {
    std::string args;
    int exit_code;
    std::string stderr_line;                // a regular expression for the one line on stderr
    std::vector<std::string> absent = {};   // files or folders that must not exist afterwards
    std::vector<std::string> present = {};  // outputs that must exist afterwards
  };
  const std::string kInput = "quarvel: (.*): this file is being read as a scan source; .*";
  const std::string kNotRegular = "quarvel: /dev/full: not a regular file; .*";
  const std::string kDiskFull = "quarvel: Cannot write file \"full/.*\": No space left on device";
  const std::string kNeedsExport =
      "quarvel: switch --export needs a value: --export=VALUE or --export VALUE";
  const Case cases[] = {
      // Every output kind named as the input: an image, a file list, a dump.
      {"--export=v.raw v.raw", 1, kInput},
      {"--exportfiletypes=v.raw v.raw", 1, kInput},
      {"--dumpmftfile=v.raw v.raw", 1, kInput},
      {"--treemapimagefile=v-link.png v.raw", 1, kInput},  // a hard link of the image
      {"--export=list.csv list.csv", 1, kInput},
      {"--exportfiletypes=list.csv list.csv", 1, kInput},
      {"--treemapimagefile=list-link.png list.csv", 1, kInput},  // a symbolic link to it
      {"--dumpmftfile=list.csv list.csv", 1, kInput},
      {"--export=v.mft v.mft", 1, kInput},
      {"/export=multi.csv tree multi_1.csv", 1, kInput, {"multi.csv"}},  // the second root's file
      // A device is never an output, and never grows a suffix.
      {"--export=/dev/full v.raw", 1, kNotRegular},
      {"--exportfiletypes=/dev/full v.raw", 1, kNotRegular},
      {"--treemapimagefile=/dev/full v.raw", 1, kNotRegular, {"/dev/full.png"}},
      {"--dumpmftfile=/dev/full v.raw", 1, kNotRegular, {"/dev/full.mft"}},
      // A full disk: the reason is told, nothing partial stays, an old file keeps its bytes.
      {"--export=full/kept.csv v.raw", 1, kDiskFull},
      {"--exportfiletypes=full/types.csv v.raw", 1, kDiskFull, {"full/types.csv"}},
      {"--treemapimagefile=full/map v.raw", 1, kDiskFull, {"full/map.png"}},
      {"--dumpmftfile=full/dump v.raw", 1, kDiskFull, {"full/dump.mft"}},
      {"--export=full/new/x.csv v.raw", 1, kDiskFull, {"full/new"}},
      // Usage errors name the switch.
      {"--exprot=x.csv v.raw",
       2,
       "quarvel: unknown switch --exprot; did you mean --export\\? \\(see --help\\)",
       {"x.csv"}},
      {"v.raw --export", 2, kNeedsExport},
      {"--export --summary v.raw", 2, kNeedsExport},
      {"--dumpmftfile=d.mft --export=x.csv v.raw",
       2,
       "quarvel: --dumpmftfile copies the MFT instead of scanning; it cannot be combined .*",
       {"d.mft", "x.csv"}},
      {"-setlanguage xx", 2, "quarvel: no catalogue for language \"xx\"; available: .*en.*"},
      // Targets that cannot be scanned are refused at once (a FIFO would wait for ever).
      {"--summary fifo", 1, "quarvel: fifo: cannot scan a FIFO; .*"},
      {"--export=x.csv fifo", 1, "quarvel: fifo: cannot scan a FIFO; .*", {"x.csv"}},
      {"--summary /dev/zero", 1, "quarvel: /dev/zero: cannot scan a character device; .*"},
      // What works: a value after a blank, several roots numbered, stderr silent.
      {"--export out.csv v.raw", 0, "", {"1"}, {"out.csv"}},
      {"--export=two.csv tree list.csv", 0, "", {}, {"two.csv", "two_1.csv"}},
      {"--export=made/for/it.csv v.raw", 0, "", {}, {"made/for/it.csv"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    test::CliResult r = test::RunQuarvelIn(dir_, c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    if (c.stderr_line.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(Lines(r.err), 1u) << r.err;
      EXPECT_TRUE(std::regex_match(r.err, std::regex(c.stderr_line + "\n"))) << r.err;
    }
    for (const auto& [input, hash] : hashes_) {
      EXPECT_EQ(Fnv1a(ReadBytes(dir_ / input)), hash) << input << " changed";
    }
    EXPECT_EQ(LeftoverTemporaryFiles(), std::vector<std::string>{});
    for (const std::string& name : c.absent) {
      fs::path path = name.front() == '/' ? fs::path(name) : dir_ / name;
      EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << name;
    }
    for (const std::string& name : c.present) {
      EXPECT_TRUE(ReadBytes(dir_ / name).starts_with("\xEF\xBB\xBF")) << name;
    }
  }
  EXPECT_EQ(ReadBytes(dir_ / "full/kept.csv"), "old content");
}

// Several targets are several roots: one summary line each, in the order given.
TEST_F(CliSafetyTest, SeveralTargetsScanAsSeveralRoots) {
  test::CliResult r = test::RunQuarvelIn(dir_, "--summary tree v.raw v.mft");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(std::regex_match(
      r.out, std::regex("5100\t[0-9]+\t2\t1\ttree\n([0-9]+\t){4}v.raw\n([0-9]+\t){4}v.mft\n")))
      << r.out;
}

}  // namespace
}  // namespace quarvel
