#include "core/platform/trash.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "support/local_time.h"
#include "support/ntfs_images.h"
#include "support/prerequisites.h"
#include "support/scoped_mount.h"

namespace quarvel {
namespace {

using testing::ScopedMount;
namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFileOfSize;

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// 2026-03-04 05:06:07 in the test's time zone.
std::time_t FixedTime() {
  return test::LocalTime(2026, 3, 4, 5, 6, 7);
}

class TrashTest : public ::testing::Test {
 protected:
  // A fresh account: an empty home, no XDG_DATA_HOME.
  TrashEnvironment FreshAccount() const {
    fs::create_directories(dir_ / "home");
    return {dir_ / "home", "", ::geteuid()};
  }
  TempDir dir_;
};

TEST(TrashEnvironment, HomeTrashFollowsTheVariables) {
  struct Case {
    TrashEnvironment env;
    std::string trash;
  };
  const Case cases[] = {
      {{"/home/ann", "", 1000}, "/home/ann/.local/share/Trash"},
      {{"/home/ann", "/data/ann/", 1000}, "/data/ann/Trash"},
      {{"/home/ann", "relative/data", 1000}, "/home/ann/.local/share/Trash"},  // ignored
      {{"", "", 1000}, ""},
      {{"not/absolute", "", 1000}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.env.HomeTrash(), c.trash) << c.env.home << " | " << c.env.xdg_data_home;
  }
}

TEST(TrashEnvironment, InfoPathsArePercentEncodedBytes) {
  EXPECT_EQ(EscapeTrashInfoPath("/a b/c%d/x\xff.bin"), "/a%20b/c%25d/x%FF.bin");
  EXPECT_EQ(EscapeTrashInfoPath("/Gr\xc3\xbc\xc3\x9f"
                                "e/_~.-"),
            "/Gr%C3%BC%C3%9Fe/_~.-");
}

// The home trash of an account that has none yet is made with mode 700; the item lands in
// files/ as the same inode, its info names the exact bytes it came from; the look-alike
// whose name differs only in a byte that is not UTF-8 stays where it is.
TEST_F(TrashTest, HomeTrashIsMadeAndTakesExactlyTheItem) {
  const TrashEnvironment env = FreshAccount();
  const std::string chosen = dir_ / "data/x\xff.bin";
  const std::string look_alike = dir_ / "data/x\xef\xbf\xbd.bin";
  WriteFileOfSize(chosen, 9000);
  WriteFileOfSize(look_alike, 20);
  const ino_t chosen_inode = InodeOf(chosen);
  const ino_t look_alike_inode = InodeOf(look_alike);

  const TrashOutcome outcome = MoveItemToTrash(chosen, env, FixedTime());
  ASSERT_EQ(outcome.status, TrashOutcome::Status::kMoved) << outcome.reason;
  const std::string trash = dir_ / "home/.local/share/Trash";
  EXPECT_EQ(outcome.trash_folder, trash);
  EXPECT_EQ(ModeOf(trash), 0700u);
  EXPECT_EQ(outcome.trashed_path, trash + "/files/x\xff.bin");
  EXPECT_EQ(InodeOf(outcome.trashed_path), chosen_inode);
  EXPECT_FALSE(fs::exists(fs::symlink_status(chosen)));
  EXPECT_EQ(InodeOf(look_alike), look_alike_inode);
  EXPECT_EQ(ReadText(outcome.info_path), "[Trash Info]\nPath=" + EscapeTrashInfoPath(chosen) +
                                             "\nDeletionDate=2026-03-04T05:06:07\n");
}

// A second item of the same name gets a numbered name; nothing in the trash is replaced.
TEST_F(TrashTest, ASecondItemOfTheSameNameIsNumbered) {
  const TrashEnvironment env = FreshAccount();
  std::vector<std::string> trashed;
  for (int round = 0; round < 3; ++round) {
    WriteFileOfSize(dir_ / "data/a.txt", 10 + round);
    const TrashOutcome outcome = MoveItemToTrash(dir_ / "data/a.txt", env);
    ASSERT_EQ(outcome.status, TrashOutcome::Status::kMoved) << outcome.reason;
    trashed.push_back(fs::path(outcome.trashed_path).filename());
    EXPECT_EQ(fs::file_size(outcome.trashed_path), 10u + round);
  }
  EXPECT_EQ(trashed, (std::vector<std::string>{"a.txt", "a.txt.2", "a.txt.3"}));
}

// On another file system the trash at its top is used: the shared .Trash/<uid> when .Trash is
// a real folder with the sticky bit, else .Trash-<uid>; info paths are relative to the top.
// Where neither can be had the item stays, and the caller hears why.
TEST_F(TrashTest, OtherFileSystemsUseTheTrashAtTheirTop) {
  const TrashEnvironment env = FreshAccount();
  const std::string uid = std::to_string(env.uid);
  struct Case {
    const char* name;
    std::function<void(const std::string& top)> prepare;
    std::optional<std::string> trash;  // relative to the top; nothing: no trash
  };
  const Case cases[] = {
      {"nothing there yet", [](const std::string&) {}, ".Trash-" + uid},
      {"shared sticky .Trash",
       [](const std::string& top) {
         fs::create_directory(top + "/.Trash");
         ::chmod((top + "/.Trash").c_str(), 01777);
       },
       ".Trash/" + uid},
      {".Trash without the sticky bit is not used",
       [](const std::string& top) {
         fs::create_directory(top + "/.Trash");
         ::chmod((top + "/.Trash").c_str(), 0777);
       },
       ".Trash-" + uid},
      {".Trash as a link is not used",
       [&](const std::string& top) {
         fs::create_directory(dir_ / "elsewhere");
         ::chmod((dir_ / "elsewhere").c_str(), 01777);
         fs::create_directory_symlink(dir_ / "elsewhere", top + "/.Trash");
       },
       ".Trash-" + uid},
      {"a file in the way of .Trash-<uid>",
       [&](const std::string& top) { WriteFileOfSize(top + "/.Trash-" + uid, 0); }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string top = dir_ / "vol";
    fs::create_directories(top);
    ScopedMount volume(top);
    QUARVEL_REQUIRE(volume.mounted(), "mounting a tmpfs needs root");
    c.prepare(top);
    WriteFileOfSize(top + "/sub/big.bin", 3000);
    const ino_t inode = InodeOf(top + "/sub/big.bin");

    const TrashOutcome outcome = MoveItemToTrash(top + "/sub/big.bin", env, FixedTime());
    if (!c.trash) {
      EXPECT_EQ(outcome.status, TrashOutcome::Status::kNoTrash);
      EXPECT_NE(outcome.reason.find(".Trash-" + uid), std::string::npos) << outcome.reason;
      EXPECT_EQ(InodeOf(top + "/sub/big.bin"), inode);
      EXPECT_FALSE(fs::exists(dir_ / "home/.local/share/Trash/files/big.bin"));
      continue;
    }
    ASSERT_EQ(outcome.status, TrashOutcome::Status::kMoved) << outcome.reason;
    EXPECT_EQ(outcome.trash_folder, top + "/" + *c.trash);
    EXPECT_EQ(InodeOf(top + "/" + *c.trash + "/files/big.bin"), inode);
    EXPECT_EQ(ModeOf(outcome.trash_folder), 0700u);
    EXPECT_EQ(ReadText(outcome.info_path),
              "[Trash Info]\nPath=sub/big.bin\nDeletionDate=2026-03-04T05:06:07\n");
    EXPECT_FALSE(fs::exists(dir_ / "home/.local/share/Trash"));  // never the home trash
  }
}

TEST_F(TrashTest, RefusesWhatCannotGoToTheTrash) {
  const TrashEnvironment env = FreshAccount();
  WriteFileOfSize(dir_ / "home/.local/share/keep", 1);
  WriteFileOfSize(dir_ / "data/a", 1);
  ASSERT_EQ(MoveItemToTrash(dir_ / "data/a", env).status, TrashOutcome::Status::kMoved);
  struct Case {
    std::string path;
    int error;
  };
  const Case cases[] = {
      {dir_ / "data/missing", ENOENT},
      {"relative/path", EINVAL},
      {dir_ / "data/", EINVAL},
      {dir_ / "home/.local", EINVAL},                      // holds the trash
      {dir_ / "home/.local/share/Trash/files/a", EINVAL},  // already in it
  };
  for (const Case& c : cases) {
    const TrashOutcome outcome = MoveItemToTrash(c.path, env);
    EXPECT_EQ(outcome.status, TrashOutcome::Status::kFailed) << c.path;
    EXPECT_EQ(outcome.error, c.error) << c.path << ": " << outcome.reason;
  }
  EXPECT_TRUE(fs::exists(dir_ / "home/.local/share/keep"));
  EXPECT_TRUE(fs::exists(dir_ / "home/.local/share/Trash/files/a"));
}

}  // namespace
}  // namespace quarvel
