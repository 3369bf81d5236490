#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/model/name_fold.h"
#include "core/model/ntfs_files.h"
#include "core/model/scan_preview.h"
#include "core/platform/fs_names.h"
#include "core/platform/mounts.h"
#include "support/scoped_mount.h"

namespace quarvel {
namespace {

using testing::MountSetup;
using testing::ScopedMount;

namespace fs = std::filesystem;

constexpr TDateTime kNoon20230315 = 45000.5;  // 2023-03-15 12:00:00 UTC
constexpr time_t kNoon20230315Unix = 1678881600;

// A per-test folder under the temporary directory, removed afterwards (permissions restored
// first so that removal cannot fail on a folder the test made unreadable).
class DirWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitNameFoldTable("/nonexistent");
    std::string pattern = (fs::temp_directory_path() / "quarvel-walk-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    chmod(root_.c_str(), 0755);
  }
  void TearDown() override {
    for (const std::string& path : locked_) chmod(path.c_str(), 0755);
    std::error_code error;
    fs::remove_all(root_, error);
  }

  std::string P(const std::string& relative) const { return root_ + "/" + relative; }

  void File(const std::string& relative, size_t size, time_t mtime = kNoon20230315Unix) {
    fs::create_directories(fs::path(P(relative)).parent_path());
    std::ofstream(P(relative), std::ios::binary) << std::string(size, 'x');
    SetTime(relative, mtime);
  }
  void Folder(const std::string& relative) { fs::create_directories(P(relative)); }
  void SetTime(const std::string& relative, time_t mtime) {
    struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    utimensat(AT_FDCWD, P(relative).c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
  void Lock(const std::string& relative, mode_t mode = 0) {
    chmod(P(relative).c_str(), mode);
    locked_.push_back(P(relative));
  }

  std::unique_ptr<TNTFS_FILES> Walk(const std::u16string& exclude = u"",
                                    const std::string& folder = "", bool cross = false) {
    auto files = TNTFS_FILES::CreateSlow(folder.empty() ? root_ : folder);
    files->FCrossFileSystems = cross;
    files->ProcessMFTRecords(exclude, false);
    files->CalculateDirSizes(true, false, false, false, false);
    return files;
  }

  // As root, permission bits do not stop reading: walks with the file-system identity of an
  // unprivileged user, which also drops the capabilities that bypass them. The walker's helper
  // thread inherits it from this thread.
  std::unique_ptr<TNTFS_FILES> WalkUnprivileged() {
    const bool privileged = geteuid() == 0;
    if (privileged) setfsuid(65534);
    auto files = Walk();
    if (privileged) setfsuid(0);
    if (privileged && static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1))) != 0) {
      ADD_FAILURE() << "could not restore the file-system user";
    }
    return files;
  }

  // Every record by its path relative to the root ("" for the root itself).
  std::map<std::string, PMFT_RECORD> ByPath(const TNTFS_FILES& files) const {
    std::map<std::string, PMFT_RECORD> result;
    for (PMFT_RECORD r : files.FFileList) {
      if (r == nullptr) continue;
      std::string path = Utf16ToFileName(GetRecordPath(r));
      result[path == root_ ? "" : path.substr(root_.size() + 1)] = r;
    }
    return result;
  }

  std::string root_;
  std::vector<std::string> locked_;
};

TEST_F(DirWalkTest, BuildsTheTreeWithSizesDatesAndAttributes) {
  File("a.txt", 100);
  File("sub/b.bin", 5000);
  File("sub/deeper/c", 0);
  File(".hidden", 1);
  File("ro.txt", 10);
  chmod(P("ro.txt").c_str(), 0444);
  Folder("empty");
  SetTime("sub", kNoon20230315Unix);

  auto files = Walk();
  ASSERT_FALSE(files->WasError) << files->ErrorMEssage;
  auto records = ByPath(*files);
  ASSERT_EQ(records.size(), 9u);

  PMFT_RECORD root = files->FFileList.front();
  EXPECT_EQ(root->RecNo, 5u);
  EXPECT_EQ(root->Name(), FileNameToUtf16(root_));
  EXPECT_EQ(files->MFTRoot, root);
  // The root's entries are numbered first, in name-byte order, from 24.
  EXPECT_EQ(records[".hidden"]->RecNo, 24u);
  EXPECT_EQ(records["a.txt"]->RecNo, 25u);
  EXPECT_EQ(records["sub/b.bin"]->ParentRec, records["sub"]->RecNo);
  EXPECT_EQ(records["sub/b.bin"]->ParentMFTRec, records["sub"]);

  struct stat st {};
  ASSERT_EQ(stat(P("sub/b.bin").c_str(), &st), 0);
  const TMFT_RECORD& b = *records["sub/b.bin"];
  EXPECT_EQ(b.FileSize, 5000u);
  EXPECT_EQ(b.AllocSize, static_cast<uint64_t>(st.st_blocks) * 512);
  EXPECT_DOUBLE_EQ(b.ModifiedDate, kNoon20230315);
  EXPECT_DOUBLE_EQ(records["sub"]->ModifiedDate, kNoon20230315);
  // The only flag a counted file carries: its size below is its own size.
  EXPECT_EQ(b.FileRecFlags, kRecordOwnSizeBelow);
  EXPECT_EQ(b.SubFoldersTotSize(), 5000u);
  EXPECT_EQ(records["sub"]->FileRecFlags, kRecordIsDirectory);

  EXPECT_EQ(records["sub"]->DOSAttrib, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(b.DOSAttrib, FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(records[".hidden"]->DOSAttrib & FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(records["ro.txt"]->DOSAttrib & FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(records["a.txt"]->DOSAttrib & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(records["sub/deeper/c"]->FileSize, 0u);

  EXPECT_EQ(root->SubFoldersNumFiles(), 5);
  EXPECT_EQ(root->SubFoldersNumDirs(), 3);
  EXPECT_EQ(root->SubFoldersTotSize(), 100u + 5000 + 0 + 1 + 10);
  EXPECT_EQ(records["sub"]->SubFoldersNumFiles(), 2);
  EXPECT_EQ(records["empty"]->SubFoldersNumFiles(), 0);
}

TEST_F(DirWalkTest, HardLinksCountTheirAllocationOnce) {
  File("one/a", 20000);
  ASSERT_EQ(link(P("one/a").c_str(), P("one/b").c_str()), 0);  // same folder
  Folder("two");
  ASSERT_EQ(link(P("one/a").c_str(), P("two/c").c_str()), 0);  // another folder
  struct stat st {};
  ASSERT_EQ(stat(P("one/a").c_str(), &st), 0);
  const uint64_t alloc = static_cast<uint64_t>(st.st_blocks) * 512;
  ASSERT_GT(alloc, 0u);

  auto files = Walk();
  auto records = ByPath(*files);
  // The first name in record order counts in full; the others only by size.
  EXPECT_FALSE(records["one/a"]->DoNotCountFlag);
  EXPECT_TRUE(records["one/b"]->DoNotCountFlag);
  EXPECT_TRUE(records["two/c"]->DoNotCountFlag);
  PMFT_RECORD root = files->FFileList.front();
  EXPECT_EQ(root->SubFoldersTotSize(), 3u * 20000);
  EXPECT_EQ(root->SubFoldersTotSizeAlloc(), alloc);
  EXPECT_EQ(records["two"]->SubFoldersTotSizeAlloc(), 0u);
  EXPECT_EQ(root->SubFoldersNumFiles(), 3);
}

TEST_F(DirWalkTest, SymbolicLinksAreFilesAndNeverFollowed) {
  File("real/x.txt", 7);
  ASSERT_EQ(symlink("..", P("real/loop").c_str()), 0);             // a loop back up
  ASSERT_EQ(symlink("nowhere", P("broken").c_str()), 0);           // a dangling link
  ASSERT_EQ(symlink(P("real").c_str(), P("to-real").c_str()), 0);  // a link to a folder

  auto files = Walk();
  ASSERT_FALSE(files->WasError);
  auto records = ByPath(*files);
  EXPECT_EQ(records.size(), 6u);  // root, real, x.txt, loop, broken, to-real
  for (const char* link : {"real/loop", "broken", "to-real"}) {
    SCOPED_TRACE(link);
    ASSERT_TRUE(records.count(link));
    EXPECT_FALSE(records[link]->IsDirectory());
    EXPECT_NE(records[link]->DOSAttrib & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
  }
  EXPECT_EQ(files->FFileList.front()->SubFoldersNumFiles(), 4);
}

TEST_F(DirWalkTest, SparseAndEmptyFiles) {
  int fd = open(P("sparse").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, "x", 1, 0), 1);
  ASSERT_EQ(ftruncate(fd, 64 << 20), 0);
  close(fd);
  File("empty", 0);

  auto files = Walk();
  auto records = ByPath(*files);
  const TMFT_RECORD& sparse = *records["sparse"];
  EXPECT_EQ(sparse.FileSize, 64u << 20);
  EXPECT_LT(sparse.AllocSize, sparse.FileSize);
  EXPECT_NE(sparse.DOSAttrib & FILE_ATTRIBUTE_SPARSE_FILE, 0u);
  const TMFT_RECORD& empty = *records["empty"];
  EXPECT_EQ(empty.FileSize, 0u);
  EXPECT_EQ(empty.AllocSize, 0u);
  EXPECT_EQ(empty.DOSAttrib & FILE_ATTRIBUTE_SPARSE_FILE, 0u);
}

TEST_F(DirWalkTest, NamesThatAreNotUtf8SurviveTheRoundTrip) {
  const std::vector<std::string> names = {"caf\xC3\xA9", "bad\xFF\xFE", "half\xE2\x82",
                                          "surrogate\xED\xA0\x80", "emoji\xF0\x9F\x98\x80"};
  for (const std::string& name : names) File(name, name.size());

  auto files = Walk();
  std::map<std::string, PMFT_RECORD> records = ByPath(*files);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(records.count(name));
    PMFT_RECORD r = records[name];
    EXPECT_EQ(Utf16ToFileName(r->Name()), name);
    // The path built from the record opens the very file.
    struct stat st {};
    EXPECT_EQ(stat(Utf16ToFileName(GetRecordPath(r)).c_str(), &st), 0);
    EXPECT_EQ(r->FileSize, name.size());
  }
  EXPECT_EQ(records["caf\xC3\xA9"]->Name(), u"café");
  EXPECT_EQ(records["bad\xFF\xFE"]->Name(), std::u16string(u"bad\xDCFF\xDCFE"));
}

TEST_F(DirWalkTest, FileNameMappingRoundTripsEveryByteString) {
  // Every one- and two-byte string, and the awkward three-byte ones around surrogates.
  std::vector<std::string> samples;
  for (int a = 1; a < 256; ++a) {
    for (int b = 1; b < 256; ++b) samples.push_back({static_cast<char>(a), static_cast<char>(b)});
  }
  for (int c = 0x80; c < 0xC0; ++c) {
    samples.push_back({'\xED', '\xA0', static_cast<char>(c)});
    samples.push_back({'\xED', '\x9F', static_cast<char>(c)});
    samples.push_back({'\xE0', '\x80', static_cast<char>(c)});  // overlong
  }
  for (const std::string& bytes : samples) {
    ASSERT_EQ(Utf16ToFileName(FileNameToUtf16(bytes)), bytes);
  }
}

TEST_F(DirWalkTest, UnreadableFolderContributesNothingAndTheWalkGoesOn) {
  File("open/a", 10);
  File("locked/secret", 1000);
  File("z-after/b", 20);
  Lock("locked");

  auto files = WalkUnprivileged();
  ASSERT_FALSE(files->WasError);
  auto records = ByPath(*files);
  ASSERT_TRUE(records.count("locked"));
  EXPECT_FALSE(records.count("locked/secret"));
  EXPECT_EQ(records["locked"]->SubFoldersNumFiles(), 0);
  EXPECT_TRUE(records.count("z-after/b"));
  EXPECT_EQ(files->FFileList.front()->SubFoldersTotSize(), 30u);
  // The result says what it is missing.
  EXPECT_EQ(files->Gaps.Count(TGapKind::kUnreadableFolder), 1);
  ASSERT_EQ(files->Gaps.Examples().size(), 1u);
  EXPECT_EQ(files->Gaps.Examples()[0], P("locked") + ": Permission denied");
}

TEST_F(DirWalkTest, FoldersThatCannotBeReadAreMarkedAndTheirAncestorsIncomplete) {
  File("open/a", 10);
  File("deep/er/locked/secret", 1000);
  File("deep/er/side/b", 5);
  File("names-only/inner/c", 7);
  File("names-only/d", 3);
  File("z-after/e", 20);
  Lock("deep/er/locked");
  Lock("names-only", 0444);  // listed, but no entry can be examined or entered

  auto files = WalkUnprivileged();
  ASSERT_FALSE(files->WasError);
  auto records = ByPath(*files);
  ASSERT_TRUE(records.count("names-only/inner"));
  // The marks of every record: these, and none elsewhere.
  const std::map<std::string, uint16_t> expected = {
      {"", kRecordIncomplete},
      {"deep", kRecordIncomplete},
      {"deep/er", kRecordIncomplete},
      {"deep/er/locked", kRecordUnread},
      {"names-only", kRecordUnread | kRecordIncomplete},
      {"names-only/inner", kRecordUnread},
  };
  for (const auto& [path, record] : records) {
    auto it = expected.find(path);
    EXPECT_EQ(record->FileRecFlags & kRecordScanMarks, it == expected.end() ? 0 : it->second)
        << "'" << path << "'";
  }
  for (const char* path : {"deep/er/locked", "names-only", "names-only/inner"}) {
    EXPECT_EQ(files->Marks.Reason(records[path]), "Permission denied") << path;
  }
  EXPECT_EQ(files->Marks.Reason(records["deep"]), "");
  EXPECT_EQ(files->Marks.UnreadFolders(), 3);
  EXPECT_EQ(files->Marks.UnreachedFolders(), 0);
  EXPECT_EQ(files->Gaps.Count(TGapKind::kUnreadableFolder), 3);
}

TEST_F(DirWalkTest, ExcludeFilterSkipsEntriesAndDoesNotEnterFolders) {
  File("keep/a.txt", 1);
  File("keep/b.log", 2);
  File("skipme/inner/c.txt", 4);
  struct Case {
    std::u16string exclude;
    std::vector<std::string> absent, present;
  };
  const Case cases[] = {
      {u"*.log", {"keep/b.log"}, {"keep/a.txt", "skipme/inner/c.txt"}},
      {u"skipme", {"skipme", "skipme/inner", "skipme/inner/c.txt"}, {"keep/a.txt", "keep/b.log"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToFileName(c.exclude));
    auto files = Walk(c.exclude);
    auto records = ByPath(*files);
    for (const std::string& path : c.absent) EXPECT_FALSE(records.count(path)) << path;
    for (const std::string& path : c.present) EXPECT_TRUE(records.count(path)) << path;
  }
}

TEST_F(DirWalkTest, TwoWalksGiveTheSameNumbersAndTree) {
  for (int d = 0; d < 12; ++d) {
    for (int s = 0; s < 4; ++s) {
      for (int f = 0; f < 9; ++f) {
        File("d" + std::to_string(d) + "/s" + std::to_string(s) + "/f" + std::to_string(f),
             static_cast<size_t>(d * 100 + s * 10 + f));
      }
    }
  }
  ASSERT_EQ(link(P("d3/s1/f1").c_str(), P("d0/link").c_str()), 0);
  ASSERT_EQ(link(P("d3/s1/f1").c_str(), P("d9/link").c_str()), 0);

  auto describe = [&](const TNTFS_FILES& files) {
    std::vector<std::string> lines;
    for (PMFT_RECORD r : files.FFileList) {
      lines.push_back(std::to_string(r->RecNo) + " " + std::to_string(r->ParentRec) + " " +
                      Utf16ToFileName(GetRecordPath(r)) + " " + std::to_string(r->DoNotCountFlag));
    }
    return lines;
  };
  auto first = describe(*Walk());
  for (int run = 0; run < 3; ++run) EXPECT_EQ(describe(*Walk()), first);
  ASSERT_EQ(first.size(), 1u + 12 + 48 + 432 + 2);
  // Record numbers follow the list order, and the first-listed name keeps the allocation.
  EXPECT_NE(std::find(first.begin(), first.end(), "24 5 " + P("d0") + " 0"), first.end());
  EXPECT_EQ(std::count_if(first.begin(), first.end(),
                          [](const std::string& s) { return s.ends_with(" 1"); }),
            2);
}

TEST_F(DirWalkTest, ProgressEndsAtHundredAndCancelStopsTheWalk) {
  for (int d = 0; d < 30; ++d) File("d" + std::to_string(d) + "/f", 1);

  std::vector<int> percents;
  int64_t last_files = -1;
  auto files = TNTFS_FILES::CreateSlow(root_);
  files->OnProgress = [&](int, int percent, int64_t numfiles, int64_t) {
    percents.push_back(percent);
    last_files = numfiles;
  };
  files->ProcessMFTRecords();
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.back(), 100);
  EXPECT_EQ(last_files, 30);
  for (size_t i = 0; i + 1 < percents.size(); ++i) EXPECT_LE(percents[i], 99);

  // A cancel before the walk leaves the root alone, not read.
  auto early = TNTFS_FILES::CreateSlow(root_);
  early->CancelProcess();
  early->ProcessMFTRecords();
  EXPECT_EQ(early->FFileList.size(), 1u);
  EXPECT_EQ(early->FFileList.front()->FileRecFlags & kRecordScanMarks, kRecordUnreached);
  EXPECT_EQ(early->Marks.UnreachedFolders(), 1);

  // Cancelled at the first report, while a thousand folders wait: the walk stops early (the
  // helper thread finishes at most the folder it is listing), and what it made is a sound tree.
  for (int d = 0; d < 1000; ++d) Folder("many/d" + std::to_string(d) + "/e");
  auto cancelled = TNTFS_FILES::CreateSlow(P("many"));
  int last_percent = -1;
  cancelled->OnProgress = [&](int, int percent, int64_t, int64_t) {
    last_percent = percent;
    cancelled->CancelProcess();
  };
  cancelled->ProcessMFTRecords();
  EXPECT_LT(last_percent, 100);
  size_t records = 0;
  std::set<const TMFT_RECORD*> parents;
  for (PMFT_RECORD r : cancelled->FFileList) {
    ++records;
    parents.insert(r->ParentMFTRec);
    PMFT_RECORD top = r;
    while (top->ParentMFTRec != nullptr) top = top->ParentMFTRec;
    EXPECT_EQ(top, cancelled->FFileList.front());
  }
  EXPECT_LT(records, 2001u);
  // Each d<n> holds a folder: it was listed exactly when that child is there, and the folders
  // not listed, and only those, are marked unreached.
  PMFT_RECORD many = cancelled->FFileList.front();
  int64_t unreached = 0;
  for (PMFT_RECORD r : cancelled->FFileList) {
    const bool marked = (r->FileRecFlags & kRecordUnreached) != 0;
    unreached += marked;
    if (r->ParentMFTRec == many) {
      EXPECT_EQ(marked, parents.count(r) == 0) << Utf16ToFileName(r->Name());
    }
  }
  EXPECT_GT(unreached, 0);
  EXPECT_EQ(cancelled->Marks.UnreachedFolders(), unreached);
  EXPECT_NE(many->FileRecFlags & kRecordIncomplete, 0);
}

// Previews asked for all through a walk (both listing threads at work): each holds what was
// listed when it was made, and agrees with the finished walk. A folder not marked has the
// totals of the result; a marked one lower bounds; what is still to be read is marked so, and
// an unreadable folder keeps its own mark.
TEST_F(DirWalkTest, PreviewsAgreeWithTheResultAndMarkWhatIsStillToBeRead) {
  for (int d = 0; d < 12; ++d) {
    for (int e = 0; e < 3; ++e) {
      for (int f = 0; f < 5; ++f) {
        File("d" + std::to_string(d) + "/e" + std::to_string(e) + "/f" + std::to_string(f) +
                 (f % 2 ? ".txt" : ".bin"),
             100 * (d + 1) + f);
      }
    }
  }
  Folder("locked/inside");
  Lock("locked");

  std::mutex mutex;
  std::vector<std::shared_ptr<const SourcePreview>> previews;
  // Previews may take all of the walk's time: what they hold is tested here, not what they
  // cost, and a sanitizer's build would otherwise make them rare.
  PreviewPort port(
      [&](int, std::shared_ptr<const SourcePreview> preview) {
        std::lock_guard lock(mutex);
        previews.push_back(std::move(preview));
      },
      /*share_divisor=*/1);
  const bool privileged = geteuid() == 0;
  if (privileged) setfsuid(65534);
  auto files = TNTFS_FILES::CreateSlow(root_);
  files->FPreviewPort = &port;
  port.Request();  // one before the first folder
  // Asked for again after every folder, each listing slowed a little so that the walk spans
  // many of them.
  files->OnFolderListed = [&] {
    port.Request();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  };
  files->ProcessMFTRecords();
  if (privileged) setfsuid(0);
  files->CalculateDirSizes(true, false, false, false, false);
  const auto final_records = ByPath(*files);

  ASSERT_GE(previews.size(), 2u);
  EXPECT_LT(previews.front()->folders_listed, previews.back()->folders_listed);
  for (const auto& preview : previews) {
    SCOPED_TRACE("preview of " + std::to_string(preview->folders_listed) + " folders");
    const TNTFS_FILES& copy = *preview->files;
    ASSERT_NE(copy.MFTRoot, nullptr);
    for (const TMFT_RECORD* r : copy.FFileList) {
      std::string path = Utf16ToFileName(GetRecordPath(r));
      path = path == root_ ? "" : path.substr(root_.size() + 1);
      const auto it = final_records.find(path);
      if (it == final_records.end()) {
        // The entry for the files of a folder not shown one by one, or of a folded folder.
        EXPECT_TRUE(path.find(" other files") != std::string::npos ||
                    path.find(" folders, shown when the scan ends") != std::string::npos)
            << path;
        EXPECT_FALSE(r->IsDirectory());
        continue;
      }
      const TMFT_RECORD& done = *it->second;
      SCOPED_TRACE(path);
      if (path == "locked") {
        if ((r->FileRecFlags & kRecordUnreached) == 0) {
          EXPECT_NE(r->FileRecFlags & kRecordUnread, 0);
          EXPECT_EQ(copy.Marks.Reason(r), files->Marks.Reason(&done));
        }
        continue;
      }
      if ((r->FileRecFlags & kRecordUnreached) != 0) {
        EXPECT_EQ(copy.Marks.Reason(r), kStillReadingReason);
        EXPECT_EQ(r->SubFoldersTotSize(), 0u);
      } else if (r->TotalsIncomplete()) {
        EXPECT_LE(r->SubFoldersTotSize(), done.SubFoldersTotSize());
        EXPECT_LE(r->SubFoldersNumFiles(), done.SubFoldersNumFiles());
      } else {
        EXPECT_EQ(r->SubFoldersTotSize(), done.SubFoldersTotSize());
        EXPECT_EQ(r->SubFoldersTotSizeAlloc(), done.SubFoldersTotSizeAlloc());
        EXPECT_EQ(r->SubFoldersNumFiles(), done.SubFoldersNumFiles());
        EXPECT_EQ(r->SubFoldersNumDirs(), done.SubFoldersNumDirs());
      }
    }
  }
  // The walk's own records carry only the real marks.
  for (const auto& [path, r] : final_records) {
    EXPECT_EQ(r->FileRecFlags & kRecordUnreached, 0) << path;
  }
  EXPECT_NE(final_records.at("locked")->FileRecFlags & kRecordUnread, 0);
}

TEST_F(DirWalkTest, MissingRootIsAnErrorAndPseudoFileSystemsAreNotEntered) {
  auto missing = Walk(u"", P("does-not-exist"));
  EXPECT_TRUE(missing->WasError);
  EXPECT_NE(missing->ErrorMEssage.find("does-not-exist"), std::string::npos);
  ASSERT_EQ(missing->FFileList.size(), 1u);

  auto proc = Walk(u"", "/proc");
  EXPECT_FALSE(proc->WasError);
  EXPECT_EQ(proc->FFileList.size(), 1u);
  EXPECT_EQ(proc->FFileList.front()->Name(), u"/proc");
}
TEST_F(DirWalkTest, MountPointsAreEnteredOnlyWhenCrossingAndPseudoFileSystemsNever) {
  File("home/a", 10);
  Folder("home/other");
  Folder("home/proc");
  ScopedMount other(P("home/other"));
  ScopedMount proc(P("home/proc"), MountSetup::Of("proc", ""));
  ASSERT_TRUE(other.mounted() && proc.mounted());
  File("home/other/big", 5000);

  for (bool cross : {false, true}) {
    SCOPED_TRACE(cross ? "crossing file systems" : "staying on the root's file system");
    auto files = Walk(u"", "", cross);
    ASSERT_FALSE(files->WasError);
    auto records = ByPath(*files);
    ASSERT_TRUE(records.count("home/other") && records.count("home/proc"));
    // A mount point not entered is an empty folder marked like a volume junction.
    EXPECT_TRUE(records["home/other"]->IsDirectory());
    EXPECT_EQ((records["home/other"]->DOSAttrib & FILE_ATTRIBUTE_REPARSE_POINT) != 0, !cross);
    EXPECT_EQ(records.count("home/other/big"), cross ? 1u : 0u);
    EXPECT_EQ(
        records["home/proc"]->SubFoldersNumFiles() + records["home/proc"]->SubFoldersNumDirs(), 0);
    EXPECT_EQ(files->FFileList.front()->SubFoldersTotSize(), cross ? 5010u : 10u);
    EXPECT_TRUE(files->Gaps.Empty()) << files->Gaps.Summary();
  }
}

TEST_F(DirWalkTest, MountTableNamesMountPointsWithBlanksAndBackslashes) {
  Folder("a b\\c");
  ScopedMount mount(P("a b\\c"), MountSetup::Of("tmpfs", "size=64k"));
  ASSERT_TRUE(mount.mounted());
  const std::vector<MountEntry> mounts = ReadMounts();
  const MountEntry* entry = FindMountAt(mounts, P("a b\\c"));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->fs_type, "tmpfs");
  EXPECT_EQ(entry->root, "/");
}

TEST_F(DirWalkTest, RootNamesAreAbsoluteWithoutTrailingSlash) {
  auto root = TNTFS_FILES::CreateSlow("/");
  EXPECT_GT(root->FTotalBytes, 0u);
  EXPECT_GT(root->FBytesPerCluster, 0u);
  // Relative and trailing-slash forms name the same absolute folder.
  File("x", 1);
  std::string cwd = fs::current_path().string();
  fs::current_path(root_);
  auto relative = Walk(u"", "./");
  fs::current_path(cwd);
  EXPECT_EQ(relative->FFileList.front()->Name(), FileNameToUtf16(root_));
  auto trailing = Walk(u"", root_ + "/");
  EXPECT_EQ(trailing->FFileList.front()->Name(), FileNameToUtf16(root_));
  EXPECT_EQ(Utf16ToFileName(GetRecordPath(trailing->FFileList[1])), root_ + "/x");
}

}  // namespace
}  // namespace quarvel
