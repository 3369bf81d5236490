#include "core/platform/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/ntfs_images.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t EntriesIn(const std::string& folder) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), {}));
}

// A symbolic link keeps pointing where it did, at the new content, and a replaced file
// keeps its permissions.
TEST(OutputFile, ReplacesThroughALinkAndKeepsPermissions) {
  TempDir dir;
  std::ofstream(dir / "real.csv") << "old";
  fs::permissions(dir / "real.csv", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink("real.csv", dir / "link.csv");
  OutputFile out;
  ASSERT_TRUE(out.Open(dir / "link.csv")) << out.Error();
  ASSERT_TRUE(out.Write("new", 3));
  EXPECT_EQ(ReadBytes(dir / "real.csv"), "old");  // nothing visible before the commit
  ASSERT_TRUE(out.Commit()) << out.Error();
  EXPECT_TRUE(fs::is_symlink(dir / "link.csv"));
  EXPECT_EQ(ReadBytes(dir / "real.csv"), "new");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "real.csv").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(EntriesIn(dir.path()), 2u);
}

// An output that is not committed leaves nothing: no temporary file, no folder it made.
TEST(OutputFile, AnUncommittedOutputLeavesNothing) {
  TempDir dir;
  {
    OutputFile out;
    ASSERT_TRUE(out.Open(dir / "a/b/c.csv")) << out.Error();
    ASSERT_TRUE(out.Write("partial", 7));
    EXPECT_EQ(EntriesIn(dir / "a/b"), 1u);  // the temporary file
  }
  EXPECT_EQ(EntriesIn(dir.path()), 0u);
}

// The file behind a loop device is protected with the device.
TEST(OutputFile, TheFileBehindALoopDeviceIsAnInput) {
  ASSERT_EQ(::geteuid(), 0u) << "attaching a loop device needs root";
  TempDir dir;
  const std::string image = dir / "disk.img";
  ASSERT_EQ(test::RunCommand("truncate -s 1M '" + image + "'"), 0);
  std::string device;
  ASSERT_EQ(test::RunCommand("losetup -f --show '" + image + "'", &device), 0);
  device.erase(device.find_last_not_of('\n') + 1);
  ProtectInput(device);
  std::string error;
  EXPECT_FALSE(CheckOutputTarget(image, error));
  EXPECT_NE(error.find("being read as a scan source"), std::string::npos) << error;
  EXPECT_FALSE(CheckOutputTarget(device, error));  // and the device itself is no regular file
  ClearProtectedInputs();
  EXPECT_TRUE(CheckOutputTarget(image, error)) << error;
  test::RunCommand("losetup -d '" + device + "'");
}

}  // namespace
}  // namespace quarvel
