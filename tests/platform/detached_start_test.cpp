/*
 * Tests starting a program detached and finding a program on a search path. In the success case a
 * shell writes its working folder, an argument and an environment variable into a file, and the
 * test polls for that file rather than waiting on the child. The failure cases check both the
 * error number StartDetached returns and that its error text names the program or folder at fault.
 */
#include "core/platform/detached_start.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/ntfs_images.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Polls up to 500 times at 10 ms, about five seconds, then reads whatever is there; if the file
// never appears the stream fails to open, and the empty result fails the comparison instead of
// hanging.
std::string WaitForFile(const std::string& path) {
  for (int i = 0; i < 500 && !fs::exists(path); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The program gets its working folder and arguments as the exact bytes, names that are not
// UTF-8 included, and the environment it is given.
TEST(StartDetached, PassesBytesExactly) {
  TempDir dir;
  const std::string folder = dir / "x\xff dir";
  fs::create_directory(folder);
  DetachedCommand command;
  // With sh -c the word after the script is $0, here dir/out; writing to $0.tmp and then renaming
  // means the file only exists once it is complete, so WaitForFile never reads half the output.
  command.argv = {"sh", "-c",
                  "{ pwd; printf '%s\\n' \"$1\" \"$MARK\"; } > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"",
                  dir / "out", "arg \xfe\xff"};
  command.working_folder = folder;
  command.environment = {"MARK=set", "PATH=/usr/bin:/bin"};
  std::string error;
  ASSERT_EQ(StartDetached(command, &error), 0) << error;
  EXPECT_EQ(WaitForFile(dir / "out"), folder + "\narg \xfe\xff\nset\n");
}

TEST(StartDetached, SaysWhatCouldNotBeStarted) {
  TempDir dir;
  const std::string garbage = dir / "garbage";
  std::ofstream(garbage) << '\x01' << '\x02';
  // Giving the owner execute permission lets exec reach the file's content, so the expected
  // failure is ENOEXEC rather than a permission error.
  fs::permissions(garbage, fs::perms::owner_all);
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    std::string folder;
    int error;
    std::string named;  // what the error text names
  };
  const Case cases[] = {
      {"no such program", {"quarvel-no-such-program"}, "", ENOENT, "quarvel-no-such-program"},
      {"no such folder", {"true"}, dir / "missing\xff", ENOENT, dir / "missing\xff"},
      {"not a program", {garbage}, "", ENOEXEC, garbage},
      {"nothing to start", {}, "", EINVAL, "no program"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DetachedCommand command;
    command.argv = c.argv;
    command.working_folder = c.folder;
    std::string error;
    EXPECT_EQ(StartDetached(command, &error), c.error);
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
  }
}

TEST(FindProgram, LooksOnThePathUnlessTheNameHoldsASlash) {
  EXPECT_EQ(FindProgram("sh", "/nonexistent:/bin"), "/bin/sh");
  EXPECT_EQ(FindProgram("sh", "/nonexistent"), "");
  EXPECT_EQ(FindProgram("/bin/sh", ""), "/bin/sh");
  EXPECT_EQ(FindProgram("/etc", "/bin"), "");
  EXPECT_EQ(FindProgram("", "/bin"), "");
}

}  // namespace
}  // namespace quarvel
