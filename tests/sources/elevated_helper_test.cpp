// The elevated helper end to end: a stand-in for pkexec (pkexec itself needs a person at the
// password prompt) runs the real quarvel's "/dumpmftfile=-" on a fixture image, and the scan
// driver and the dump command read its stream. Other stand-ins refuse like pkexec does,
// truncate the stream or send something else.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/i18n/translate.h"
#include "core/ntfs/mft_stream.h"
#include "core/platform/paths.h"
#include "core/sources/elevated_helper.h"
#include "core/sources/mft_dump_command.h"
#include "core/sources/scan_driver.h"
#include "support/ntfs_images.h"
#include "support/prerequisites.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class ElevatedHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    const std::string fixture = test::FixtureImage("ntfs-2m", reason);
    QUARVEL_REQUIRE(!fixture.empty(), reason);
    quarvel_ = std::string(QUARVEL_BINARY_DIR) + "/quarvel";
    ASSERT_TRUE(fs::exists(quarvel_)) << "build the quarvel target first";
    // A target with blanks, which must reach the helper as one argument.
    fs::create_directory(dir_ / "disk images");
    image_ = dir_ / "disk images/ntfs 2m.raw";
    fs::create_symlink(fixture, image_);
  }
  void TearDown() override { ::unsetenv("QUARVEL_PKEXEC"); }

  // Makes a stand-in for pkexec from a shell body and makes it the one used. In the body,
  // "$@" is the helper command; `run_quarvel` runs it with the built quarvel in place of the
  // test program (which is what the command names, as this process is the caller).
  // An empty body stands for a system without pkexec.
  void UsePkexec(const std::string& body) {
    if (body.empty()) {
      ::setenv("QUARVEL_PKEXEC", (dir_ / "no-such-pkexec").c_str(), 1);
      return;
    }
    const std::string path = dir_ / "pkexec";
    std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (dir_ / "args.txt")
                        << "'\nrun_quarvel() { shift; '" << quarvel_ << "' \"$@\"; }\n"
                        << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
    ::setenv("QUARVEL_PKEXEC", path.c_str(), 1);
  }

  ScanDriver& Scan(ScanDriver& driver, const std::string& path, bool through_helper) {
    ScanSource source;
    source.kind = SourceKind::kNtfsVolume;
    source.path = path;
    source.display = path;
    source.through_elevated_helper = through_helper;
    driver.Run({source}, ScanOptions{});
    return driver;
  }

  test::TempDir dir_;
  std::string quarvel_;
  std::string image_;
};

TEST_F(ElevatedHelperTest, StreamedScanGivesTheRecordsOfTheDirectRead) {
  UsePkexec("run_quarvel \"$@\"");
  ScanDriver direct;
  Scan(direct, image_, false);
  ScanDriver streamed;
  Scan(streamed, image_, true);
  ASSERT_TRUE(direct.errors().empty()) << direct.errors()[0];
  ASSERT_TRUE(streamed.errors().empty()) << streamed.errors()[0];

  EXPECT_EQ(
      Lines(ReadAll(dir_ / "args.txt")),
      (std::vector<std::string>{ExecutablePath(), "/dumpmftfile=-", "/runningas=1", "--", image_}));
  const TNTFS_FILES& a = *streamed.sources()[0];
  const TNTFS_FILES& b = *direct.sources()[0];
  EXPECT_EQ(test::ScannedEntries(a).size(), test::ScannedEntries(b).size());
  EXPECT_EQ(a.FFileList.size(), b.FFileList.size());
  EXPECT_EQ(a.MFTRoot->Name(), b.MFTRoot->Name());
  EXPECT_EQ(a.MFTRoot->SubFoldersTotSize(), b.MFTRoot->SubFoldersTotSize());
  EXPECT_EQ(a.MFTRoot->SubFoldersTotSizeAlloc(), b.MFTRoot->SubFoldersTotSizeAlloc());
  EXPECT_EQ(a.MFTRoot->SubFoldersNumFiles(), b.MFTRoot->SubFoldersNumFiles());
  EXPECT_EQ(streamed.disk_sizes()[0].totalspace, direct.disk_sizes()[0].totalspace);
  EXPECT_TRUE(streamed.disk_sizes()[0].hastotalandfreespace);
}

TEST_F(ElevatedHelperTest, FailuresEndInTheSourcesErrorWithTheirReason) {
  const std::string not_ntfs = dir_ / "not-ntfs.bin";
  std::ofstream(not_ntfs) << std::string(65536, 'z');
  struct Case {
    const char* name;
    std::string pkexec_body;  // empty: no pkexec at all
    std::string target;
    std::string expected;
  };
  const Case cases[] = {
      {"dismissed", "exit 126", image_, _(PkexecFailureMessage(126))},
      {"not authorised", "exit 127", image_, _(PkexecFailureMessage(127))},
      {"pkexec missing", "", image_, _(kPkexecMissingMessage)},
      {"truncated", "run_quarvel \"$@\" | head -c 70000", image_, _(kMftStreamEndedEarly)},
      {"not a dump", "echo 'something else'", image_, _(kMftStreamNotADump)},
      // The helper's own one-line reason, naming the device it could not read.
      {"helper failed", "run_quarvel \"$@\"", not_ntfs, not_ntfs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UsePkexec(c.pkexec_body);
    ScanDriver driver;
    Scan(driver, c.target, true);
    ASSERT_EQ(driver.errors().size(), 1u);
    EXPECT_NE(driver.errors()[0].find(c.expected), std::string::npos) << driver.errors()[0];
    EXPECT_EQ(driver.sources()[0], nullptr);
  }
}

// A mounted volume whose elevation is refused is walked at its mount point, as it would be
// without the helper; a helper that fails after it was allowed keeps its error.
TEST_F(ElevatedHelperTest, RefusedElevationWalksTheMountPointInstead) {
  const std::string mount_point = dir_ / "mounted";
  test::WriteFileOfSize(mount_point + "/a/one.bin", 3000);
  test::WriteFileOfSize(mount_point + "/two.bin", 500);
  struct Case {
    const char* name;
    std::string pkexec_body;  // empty: no pkexec at all
    bool walked;
  };
  const Case cases[] = {
      {"dismissed", "exit 126", true},
      {"not authorised", "exit 127", true},
      {"pkexec missing", "", true},
      {"truncated", "run_quarvel \"$@\" | head -c 70000", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UsePkexec(c.pkexec_body);
    ScanSource source;
    source.kind = SourceKind::kNtfsVolume;
    source.path = image_;
    source.display = mount_point;
    source.through_elevated_helper = true;
    source.fallback_folder = mount_point;
    ScanDriver driver;
    driver.Run({source}, ScanOptions{});
    if (!c.walked) {
      ASSERT_EQ(driver.errors().size(), 1u);
      EXPECT_NE(driver.errors()[0].find(_(kMftStreamEndedEarly)), std::string::npos);
      continue;
    }
    ASSERT_TRUE(driver.errors().empty()) << driver.errors()[0];
    const TNTFS_FILES& walk = *driver.sources()[0];
    EXPECT_EQ(walk.MFTRoot->SubFoldersNumFiles(), 2);
    EXPECT_EQ(walk.MFTRoot->SubFoldersTotSize(), 3500u);
    EXPECT_EQ(driver.disk_sizes()[0].itempath, mount_point);
    EXPECT_TRUE(driver.disk_sizes()[0].hastotalandfreespace);
  }
}

// Cancel while pkexec still waits for the password: the scan ends at once, with no error.
TEST_F(ElevatedHelperTest, CancelStopsAHelperWaitingForThePassword) {
  UsePkexec("exec sleep 60");
  ScanDriver driver;
  const auto start = std::chrono::steady_clock::now();
  std::thread scan([&] { Scan(driver, image_, true); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  driver.Cancel();
  scan.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_TRUE(driver.cancelled());
  EXPECT_TRUE(driver.errors().empty()) << driver.errors()[0];
}

TEST_F(ElevatedHelperTest, DumpCommandWritesTheHelpersDumpOnlyWhenComplete) {
  const std::string expected_file = dir_ / "direct.mft";
  std::string error;
  ASSERT_TRUE(DumpMftToFile(image_, expected_file, error)) << error;
  const std::string expected = ReadAll(expected_file);

  struct Case {
    const char* name;
    std::string pkexec_body;
    std::string error;  // empty: the dump is written
  };
  const Case cases[] = {
      {"complete", "run_quarvel \"$@\"", ""},
      {"truncated", "run_quarvel \"$@\" | head -c 70000", _(kMftStreamEndedEarly)},
      {"dismissed", "exit 126", _(PkexecFailureMessage(126))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UsePkexec(c.pkexec_body);
    const std::string output = dir_ / "through helper";  // ".mft" is appended
    std::vector<int64_t> written;
    int64_t total = 0;
    ElevatedMftDump dump;
    const bool ok = dump.Run(image_, output, error, [&](int, int64_t bytes, int64_t all) {
      written.push_back(bytes);
      total = all;
    });
    EXPECT_EQ(error, c.error);
    if (c.error.empty()) {
      ASSERT_TRUE(ok);
      EXPECT_EQ(ReadAll(output + ".mft"), expected);
      ASSERT_FALSE(written.empty());
      EXPECT_EQ(written.back(), total);
      EXPECT_EQ(static_cast<uint64_t>(total), expected.size() - kDumpTrailerBytes);
      fs::remove(output + ".mft");
    } else {
      EXPECT_FALSE(ok);
      EXPECT_FALSE(fs::exists(output + ".mft"));
    }
  }
}

}  // namespace
}  // namespace quarvel
