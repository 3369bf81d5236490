#include "core/csvimport/json_tree_import.h"

#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/export/json_tree_export.h"
#include "core/model/name_fold.h"
#include "core/model/ntfs_files.h"
#include "core/platform/date_time.h"
#include "core/platform/fs_names.h"
#include "support/prerequisites.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

// Reads `text` in pieces of at most `piece` bytes, so tokens straddle the parser's blocks.
JsonReadFn ReaderOf(const std::string& text, size_t piece = SIZE_MAX) {
  auto at = std::make_shared<size_t>(0);
  return [&text, piece, at](char* buffer, size_t size) -> long {
    const size_t n = std::min({size, piece, text.size() - *at});
    text.copy(buffer, n, *at);
    *at += n;
    return static_cast<long>(n);
  };
}

struct Imported {
  std::unique_ptr<TNTFS_FILES> files = std::make_unique<TNTFS_FILES>();
  bool ok = false;
  std::string error;
};

// Imports and aggregates the way the scan driver does for a file list.
Imported ImportText(const std::string& text, size_t piece = SIZE_MAX) {
  Imported result;
  result.files->WasCSVFile = true;
  result.files->CSVHasFilesFlag = true;
  result.ok = ImportJsonTree(*result.files, ReaderOf(text, piece), text.size(), result.error);
  if (result.ok) {
    result.files->MFTRoot = result.files->FindRootRecord();
    result.files->Marks.MarkAncestors(result.files->FDirList);
    result.files->CalculateDirSizes(true, true, true, false, false);
  }
  return result;
}

// Every record by its full path as bytes.
std::map<std::string, PMFT_RECORD> ByPath(const TNTFS_FILES& files) {
  std::map<std::string, PMFT_RECORD> result;
  for (PMFT_RECORD r : files.FFileList) {
    if (r != nullptr) result[Utf16ToFileName(GetRecordPath(r))] = r;
  }
  return result;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Standard output of a shell command.
std::string Capture(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

bool HaveTool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

const std::string kHead = R"([1,2,{"progname":"ncdu","progver":"1.18","timestamp":1700000000},)";

TEST(JsonTreeImport, ReadsSizesDatesLinksAndUnreadFolders) {
  // Written as ncdu writes it: folders with their own sizes, raw bytes that are not UTF-8,
  // control characters escaped, one inode under three names, a folder it could not read
  // and a file it could not examine.
  const std::string text = kHead +
                           "\n[{\"name\":\"/data\",\"asize\":4096,\"dsize\":4096,\"dev\":77,"
                           "\"mtime\":1700000000},\n"
                           "{\"name\":\"a.txt\",\"asize\":5,\"dsize\":4096,\"mtime\":1600000000},\n"
                           "{\"name\":\"bad\xff\xfe\",\"asize\":1,\"dsize\":4096},\n"
                           "{\"name\":\"ctl\\u0001\\\"q\\\\\",\"asize\":2},\n"
                           "{\"name\":\"big\",\"asize\":10000,\"dsize\":12288,\"ino\":9,"
                           "\"hlnkc\":true,\"nlink\":3},\n"
                           "[{\"name\":\"sub\",\"asize\":4096,\"dsize\":4096},\n"
                           "{\"name\":\"link2\",\"asize\":10000,\"dsize\":12288,\"ino\":9,"
                           "\"hlnkc\":true,\"nlink\":3},\n"
                           "{\"name\":\"other-dev\",\"asize\":7,\"dsize\":4096,\"dev\":78,"
                           "\"ino\":9,\"hlnkc\":true,\"nlink\":2},\n"
                           "{\"name\":\"sym\",\"asize\":5,\"notreg\":true}],\n"
                           "[{\"name\":\"locked\",\"asize\":4096,\"read_error\":true}],\n"
                           "[{\"name\":\"half\"},\n"
                           "{\"name\":\"unstat\",\"read_error\":true},\n"
                           "{\"name\":\"ok\",\"asize\":3,\"dsize\":4096}],\n"
                           "{\"name\":\"mnt\",\"excluded\":\"otherfs\"},\n"
                           "{\"name\":\"uid\",\"asize\":1,\"uid\":0,\"mode\":33188,"
                           "\"future\":{\"x\":[1,2.5e3,null]}}]]\n";
  Imported in = ImportText(text);
  ASSERT_TRUE(in.ok) << in.error;
  auto paths = ByPath(*in.files);
  const TMFT_RECORD* root = in.files->MFTRoot;
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Utf16ToFileName(root->Name()), "/data");
  EXPECT_EQ(root->RecNo, kRootRecNo);

  ASSERT_TRUE(paths.count("/data/bad\xff\xfe"));
  ASSERT_TRUE(paths.count("/data/ctl\x01\"q\\"));
  const TMFT_RECORD* a = paths.at("/data/a.txt");
  EXPECT_EQ(a->FileSize, 5u);
  EXPECT_EQ(a->AllocSize, 4096u);
  EXPECT_DOUBLE_EQ(a->ModifiedDate, DateTimeFromUnix(1600000000));

  // One inode on device 77 under two names: the first counts its allocation. The name on
  // device 78 is another file.
  EXPECT_FALSE(paths.at("/data/big")->DoNotCountFlag);
  EXPECT_TRUE(paths.at("/data/sub/link2")->DoNotCountFlag);
  EXPECT_FALSE(paths.at("/data/sub/other-dev")->DoNotCountFlag);
  const THardLink* link = in.files->Links.Find(paths.at("/data/sub/link2"));
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->device, 77u);
  EXPECT_EQ(link->inode, 9u);
  EXPECT_EQ(link->links, 3u);
  EXPECT_EQ(in.files->Links.Find(a), nullptr);

  EXPECT_TRUE(paths.at("/data/sub/sym")->DOSAttrib & FILE_ATTRIBUTE_REPARSE_POINT);
  const TMFT_RECORD* mnt = paths.at("/data/mnt");
  EXPECT_TRUE(mnt->IsDirectory());
  EXPECT_TRUE(mnt->DOSAttrib & FILE_ATTRIBUTE_REPARSE_POINT);

  // Folders keep no size of their own; allocation of the shared inode counted once.
  EXPECT_EQ(paths.at("/data/sub")->AllocSize, 0u);
  EXPECT_EQ(root->SubFoldersTotSizeAlloc(), 4096u * 4 + 12288u);
  EXPECT_EQ(root->SubFoldersTotSize(), 5u + 1 + 2 + 10000 + 10000 + 7 + 5 + 3 + 1);

  // The unread folder, and the folder of the file that could not be examined, are gaps with
  // the same marks a folder walk gives; their ancestors' totals are lower bounds.
  EXPECT_EQ(paths.at("/data/locked")->FileRecFlags & kRecordScanMarks, kRecordUnread);
  EXPECT_EQ(paths.at("/data/half")->FileRecFlags & kRecordScanMarks, kRecordUnread);
  EXPECT_TRUE(root->FileRecFlags & kRecordIncomplete);
  EXPECT_FALSE(paths.at("/data/sub")->TotalsIncomplete());
  EXPECT_EQ(in.files->Gaps.Count(TGapKind::kUnreadableFolder), 2);
  EXPECT_EQ(in.files->Marks.UnreadFolders(), 2);
}

TEST(JsonTreeImport, MalformedInputsFailWithAReason) {
  struct Case {
    const char* what;
    std::string text;
    const char* error;
  };
  const std::string root = R"([{"name":"/r"})";
  const std::vector<Case> cases = {
      {"empty", "", "expected '[' at the start"},
      {"not json", "hello", "expected '[' at the start"},
      {"major 2", R"([2,0,{},[{"name":"/r"}]])", "not format version 1"},
      {"minor too big", R"([1,10001,{},[{"name":"/r"}]])", "bad minor version"},
      {"no tree", R"([1,2,{}])", "expected ','"},
      {"root not a folder", R"([1,2,{},{"name":"/r"}])", "'[' (the root folder)"},
      {"truncated", "[1,2,{}," + root + ",{\"name\":\"a\"", "expected ',' or '}'"},
      {"truncated string", "[1,2,{}," + root + ",{\"name\":\"a", "unterminated string"},
      {"unclosed folders", "[1,2,{}," + root + ",[{\"name\":\"a\"}", "expected ',' or ']'"},
      {"trailing data", "[1,2,{}," + root + "]]x", "data after the end"},
      {"item without name", "[1,2,{}," + root + ",{\"asize\":1}]]", "item without a name"},
      {"empty item", "[1,2,{}," + root + ",{}]]", "item without a name"},
      {"name not string", "[1,2,{}," + root + ",{\"name\":1}]]", "name is not a string"},
      {"slash in name", "[1,2,{}," + root + ",{\"name\":\"a/b\"}]]", "'/'"},
      {"dot dot", "[1,2,{}," + root + ",{\"name\":\"..\"}]]", "invalid name"},
      {"empty name", "[1,2,{}," + root + ",{\"name\":\"\"}]]", "invalid name"},
      {"NUL escape", "[1,2,{}," + root + ",{\"name\":\"a\\u0000\"}]]", "NUL"},
      {"raw NUL", "[1,2,{}," + root + std::string(",{\"name\":\"a\0\"}]]", 16), "NUL"},
      {"bad escape", "[1,2,{}," + root + ",{\"name\":\"a\\x\"}]]", "bad escape"},
      {"bad unicode escape", "[1,2,{}," + root + ",{\"name\":\"\\u12G4\"}]]", "bad \\u escape"},
      {"negative size", "[1,2,{}," + root + ",{\"name\":\"a\",\"asize\":-1}]]", "negative"},
      {"fraction size", "[1,2,{}," + root + ",{\"name\":\"a\",\"asize\":1.5}]]", "whole number"},
      {"huge size", "[1,2,{}," + root + ",{\"name\":\"a\",\"asize\":99999999999999999999}]]",
       "too large"},
      {"one past the largest size",
       "[1,2,{}," + root + ",{\"name\":\"a\",\"asize\":18446744073709551616}]]", "too large"},
      {"string size", "[1,2,{}," + root + ",{\"name\":\"a\",\"asize\":\"1\"}]]", "a number"},
      {"bad bool", "[1,2,{}," + root + ",{\"name\":\"a\",\"hlnkc\":yes}]]", "true or false"},
      {"bad literal", "[1,2,{}," + root + ",{\"name\":\"a\",\"hlnkc\":tru}]]", "bad literal"},
      {"garbage item", "[1,2,{}," + root + ",7]]", "expected an item or a folder"},
      {"missing colon", "[1,2,{}," + root + ",{\"name\" \"a\"}]]", "expected ':'"},
      {"deep metadata", "[1,2," + std::string(100, '[') + std::string(100, ']') + "," + root + "]]",
       "nested too deep"},
      {"bad metadata", "[1,2,{\"a\":[1,}," + root + "]]", "expected a value"},
      {"long string", "[1,2,{}," + root + ",{\"name\":\"" + std::string(2 << 20, 'x') + "\"}]]",
       "longer than 1 MiB"},
      {"long name", "[1,2,{}," + root + ",{\"name\":\"" + std::string(70000, 'x') + "\"}]]",
       "longer than 65535"},
  };
  for (const Case& c : cases) {
    Imported in = ImportText(c.text);
    EXPECT_FALSE(in.ok) << c.what;
    EXPECT_NE(in.error.find(c.error), std::string::npos) << c.what << ": " << in.error;
    EXPECT_NE(in.error.find("at byte"), std::string::npos) << c.what << ": " << in.error;
  }
}

TEST(JsonTreeImport, TheLargestSizeAndLeadingZerosAreRead) {
  const std::string text =
      "[1,2,{},[{\"name\":\"/r\"},"
      "{\"name\":\"max\",\"asize\":18446744073709551615,\"dsize\":000000000000000000000042}]]";
  Imported in = ImportText(text);
  ASSERT_TRUE(in.ok) << in.error;
  const auto records = ByPath(*in.files);
  ASSERT_TRUE(records.count("/r/max"));
  EXPECT_EQ(records.at("/r/max")->FileSize, UINT64_MAX);
  EXPECT_EQ(records.at("/r/max")->AllocSize, 42u);
}

TEST(JsonTreeImport, FoldersNestedBeyondTheLimitAreAnErrorNotARecursion) {
  // Generated while read: a chain of folders one level deeper than allowed.
  std::string text = "[1,2,{},";
  for (size_t i = 0; i <= kMaxJsonFolderDepth; ++i) text += "[{\"name\":\"d\"},";
  Imported in = ImportText(text);
  EXPECT_FALSE(in.ok);
  EXPECT_NE(in.error.find("nested too deep"), std::string::npos) << in.error;
}

// How far two trees must agree beyond their paths, types, sizes, marks and root totals.
struct Sameness {
  // The same name of each inode counts its allocation (the writer listed them in the same
  // order), so every folder's allocation total agrees too.
  bool link_order = true;
  // Inodes are named with the same device numbers.
  bool link_devices = true;
};

// A record tree compared by path: type, sizes, allocation counting, date, marks, inode.
void ExpectSameTree(const TNTFS_FILES& expected, const TNTFS_FILES& actual,
                    Sameness same = Sameness{}) {
  EXPECT_EQ(actual.MFTRoot->SubFoldersTotSize(), expected.MFTRoot->SubFoldersTotSize());
  EXPECT_EQ(actual.MFTRoot->SubFoldersTotSizeAlloc(), expected.MFTRoot->SubFoldersTotSizeAlloc());
  auto want = ByPath(expected);
  auto got = ByPath(actual);
  ASSERT_EQ(want.size(), got.size());
  for (const auto& [path, w] : want) {
    ASSERT_TRUE(got.count(path)) << path;
    const TMFT_RECORD* g = got.at(path);
    EXPECT_EQ(g->IsDirectory(), w->IsDirectory()) << path;
    EXPECT_EQ(g->FileSize, w->FileSize) << path;
    EXPECT_EQ(g->AllocSize, w->AllocSize) << path;
    EXPECT_EQ(g->SubFoldersTotSize(), w->SubFoldersTotSize()) << path;
    if (same.link_order) {
      EXPECT_EQ(g->DoNotCountFlag, w->DoNotCountFlag) << path;
      EXPECT_EQ(g->SubFoldersTotSizeAlloc(), w->SubFoldersTotSizeAlloc()) << path;
    }
    EXPECT_EQ(g->SubFoldersNumFiles(), w->SubFoldersNumFiles()) << path;
    EXPECT_EQ(g->SubFoldersNumDirs(), w->SubFoldersNumDirs()) << path;
    EXPECT_EQ(g->FileRecFlags & kRecordScanMarks, w->FileRecFlags & kRecordScanMarks) << path;
    if (!w->IsDirectory()) {
      // Whole seconds travel; the walk's nanoseconds do not.
      EXPECT_NEAR(g->ModifiedDate, w->ModifiedDate, 1.0 / kSecondsPerDay) << path;
    }
    const THardLink* wl = expected.Links.Find(w);
    const THardLink* gl = actual.Links.Find(g);
    ASSERT_EQ(gl != nullptr, wl != nullptr) << path;
    if (wl != nullptr) {
      if (same.link_devices) {
        EXPECT_EQ(gl->device, wl->device) << path;
      }
      EXPECT_EQ(gl->inode, wl->inode) << path;
      EXPECT_EQ(gl->links, wl->links) << path;
    }
  }
}

class JsonTreeFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitNameFoldTable("/nonexistent");
    std::string pattern = (fs::temp_directory_path() / "quarvel-json-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    ::chmod(dir_.c_str(), 0755);  // the unprivileged scans must reach the tree
    root_ = dir_ + "/tree";
    fs::create_directories(root_ + "/sub/deeper");
    fs::create_directories(root_ + "/locked/inner");
    Write("a.txt", std::string(5, 'a'));
    Write("sub/big", std::string(10000, 'b'));
    Write("sub/deeper/c", std::string(70000, 'c'));
    Write("locked/inner/hidden", std::string(100, 'h'));
    Write("name \x01 \"q\" \\ \xff\xfe end", "x");
    Write("\xc3\xa9t\xc3\xa9", "yy");
    fs::create_hard_link(root_ + "/sub/big", root_ + "/sub/link2");
    fs::create_hard_link(root_ + "/sub/big", root_ + "/link3");
    fs::create_symlink("a.txt", root_ + "/sym");
    ::chmod((root_ + "/locked").c_str(), 0);
  }
  void TearDown() override {
    ::chmod((root_ + "/locked").c_str(), 0755);
    fs::remove_all(dir_);
  }
  void Write(const std::string& relative, const std::string& bytes) {
    std::ofstream(root_ + "/" + relative, std::ios::binary) << bytes;
  }

  // Scans or imports `target` like the scan driver.
  static std::unique_ptr<TNTFS_FILES> Scan(const std::string& target) {
    auto files = TNTFS_FILES::CreateSlow(target);
    files->WasCSVFile = IsJsonExportFileName(target);
    files->ProcessMFTRecords();
    files->CalculateDirSizes(true, files->WasCSVFile, files->CSVHasFilesFlag, false, false);
    return files;
  }

  // Scans the tree as an unprivileged user would (root reads every folder).
  std::unique_ptr<TNTFS_FILES> ScanUnprivileged() {
    const bool privileged = geteuid() == 0;
    if (privileged) setfsuid(65534);
    auto files = Scan(root_);
    if (privileged) setfsuid(0);
    return files;
  }

  // Runs a command as that same user (root runs it through setpriv), its output into a file.
  static int RunUnprivileged(const std::string& command, const std::string& output) {
    const std::string as_user =
        geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    return std::system((as_user + command + " > '" + output + "' 2>/dev/null").c_str());
  }

  std::string dir_;
  std::string root_;
};

TEST_F(JsonTreeFolderTest, ExportOfAFolderScanImportsToTheSameTree) {
  auto scanned = ScanUnprivileged();
  ASSERT_FALSE(scanned->WasError) << scanned->ErrorMEssage;
  ASSERT_EQ(scanned->Gaps.Count(TGapKind::kUnreadableFolder), 1);
  ASSERT_FALSE(scanned->Links.Empty());
  const std::string json = dir_ + "/scan.json";
  std::string error;
  ASSERT_TRUE(ExportJsonTree(*scanned->MFTRoot, scanned->Links, json, 1700000000, &error)) << error;

  auto imported = Scan(json);
  ASSERT_FALSE(imported->WasError) << imported->ErrorMEssage;
  ExpectSameTree(*scanned, *imported);
  EXPECT_EQ(imported->Gaps.Count(TGapKind::kUnreadableFolder), 1);

  // Read in odd pieces, every token crosses block ends somewhere: the same records.
  const std::string text = ReadFile(json);
  for (size_t piece : {1, 7, 4093}) {
    Imported again = ImportText(text, piece);
    ASSERT_TRUE(again.ok) << again.error;
    ExpectSameTree(*imported, *again.files);
  }
}

TEST_F(JsonTreeFolderTest, NcduAndGduExportsImportWithTheFolderScansTotals) {
  QUARVEL_REQUIRE(HaveTool("ncdu") && HaveTool("gdu"), "ncdu and gdu are not installed");
  auto scanned = ScanUnprivileged();

  // With -e ncdu writes modification times. It lists names in the order the folder gives
  // them, so another name of the inode may count its allocation, and it numbers devices
  // its own way.
  ASSERT_EQ(RunUnprivileged("ncdu --ignore-config -0 -e -o - " + root_, dir_ + "/ncdu.json"), 0);
  auto from_ncdu = Scan(dir_ + "/ncdu.json");
  ASSERT_FALSE(from_ncdu->WasError) << from_ncdu->ErrorMEssage;
  ExpectSameTree(*scanned, *from_ncdu, {.link_order = false, .link_devices = false});
  EXPECT_EQ(from_ncdu->Gaps.Count(TGapKind::kUnreadableFolder), 1);

  // gdu writes the first name of an inode without "ino" (only the later names carry it), so
  // no reader can tell that name is the same file: the allocation is what gdu itself reads
  // back from its file, less the 4096 bytes gdu gives every folder it reads from a file.
  ASSERT_EQ(std::system(("gdu -o " + dir_ + "/gdu.json " + root_ + " >/dev/null 2>&1").c_str()), 0);
  auto from_gdu = Scan(dir_ + "/gdu.json");
  ASSERT_FALSE(from_gdu->WasError) << from_gdu->ErrorMEssage;
  const std::string gdu_total =
      Capture("gdu -f " + dir_ + "/gdu.json -n -p -s --no-prefix 2>/dev/null");
  ASSERT_NE(gdu_total.find_first_of("0123456789"), std::string::npos) << gdu_total;
  const uint64_t folders = static_cast<uint64_t>(from_gdu->MFTRoot->SubFoldersNumDirs()) + 1;
  EXPECT_EQ(from_gdu->MFTRoot->SubFoldersTotSizeAlloc() + 4096 * folders,
            std::stoull(gdu_total.substr(gdu_total.find_first_of("0123456789"))));
  auto paths = ByPath(*from_gdu);
  EXPECT_TRUE(paths.count(root_ + "/name \x01 \"q\" \\ \xef\xbf\xbd\xef\xbf\xbd end"))
      << "gdu writes bytes that are not UTF-8 as U+FFFD";
  EXPECT_TRUE(paths.at(root_ + "/sub/link2")->DoNotCountFlag ||
              paths.at(root_ + "/sub/big")->DoNotCountFlag);
}

}  // namespace
}  // namespace quarvel
