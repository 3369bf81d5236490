/*
 * Tests importing CSV and TSV file lists into the same record tree a scan builds. Each test writes
 * a list into a fresh temporary folder and opens it with TNTFS_FILES::CreateSlow.
 * ProcessMFTRecords then reads the list, and the Import helper also runs CalculateDirSizes.
 * Records are looked up by full path through ByPath to check names, sizes, attributes, dates,
 * parents and folder totals. The cases cover drive, Linux and UNC paths, quoting and line breaks
 * inside cells, bad rows, folders-only lists, lists spanning several read buffers, progress and
 * cancelling, an export-then-import round trip, and lists that cannot be read.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/export/file_list_export.h"
#include "core/model/name_fold.h"
#include "core/model/ntfs_files.h"
#include "core/platform/fs_names.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

// 2024-01-02 03:04:05 as a day number.
constexpr TDateTime kJan2 = 45293.0 + (3 * 3600 + 4 * 60 + 5) / 86400.0;
// Folder rows fill all seven columns; file rows stop after Attributes, as in "100,4096,date,32".
const std::string kTitle = "Name,Size,Allocated,Modified,Attributes,Files,Folders";
// The same moment as kJan2, written as year/month/day the way the list holds it.
const std::string kDate = "2024/01/02 03:04:05";

class CsvImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitNameFoldTable("/nonexistent");
    std::string pattern = (fs::temp_directory_path() / "quarvel-csv-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer in place, so pattern holds the created folder's
    // name afterwards; an assertion failing in SetUp ends the test before its body runs.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes content to a file of that name, imports it and aggregates like the scan driver.
  std::unique_ptr<TNTFS_FILES> Import(const std::string& content,
                                      const std::string& name = "list.csv", TDateTime offset = 0) {
    std::string path = dir_ + "/" + name;
    // Binary mode keeps CR LF, BOM and stray bytes exactly as given.
    std::ofstream(path, std::ios::binary) << content;
    auto files = TNTFS_FILES::CreateSlow(path);
    // Set before ProcessMFTRecords so the dates are shifted while rows are read; an offset of 1/24
    // moves each date back one hour.
    files->Fgmttimeoffset = offset;
    files->ProcessMFTRecords();
    // The flags the import itself set are passed on, so folder totals come from file rows when the
    // list has them and from the folder columns otherwise.
    files->CalculateDirSizes(true, files->WasCSVFile, files->CSVHasFilesFlag, false, false);
    return files;
  }

  // Every record by its full path (UTF-8, escapes turned back into bytes).
  static std::map<std::string, PMFT_RECORD> ByPath(const TNTFS_FILES& files) {
    std::map<std::string, PMFT_RECORD> result;
    for (PMFT_RECORD r : files.FFileList) {
      // A lone U+DCxx code unit in a name is turned back into its byte here, so keys match the raw
      // bytes used in the test's strings; a later record with the same path replaces an earlier
      // one.
      if (r != nullptr) result[Utf16ToFileName(GetRecordPath(r))] = r;
    }
    return result;
  }

  static std::string Row(const std::string& path, const std::string& rest,
                         const std::string& end = "\r\n") {
    // The path is wrapped in quotes but not escaped, so callers pass any inner quote already
    // doubled.
    return "\"" + path + "\"," + rest + end;
  }

  std::string dir_;
};

TEST_F(CsvImportTest, WindowsDriveExportWithBomAndCrLf) {
  // The UTF-8 byte order mark comes before the title. "04096" tests that a leading zero still
  // reads as 4096.
  std::string csv = "\xEF\xBB\xBF" + kTitle + "\r\n" +
                    Row("C:\\", "150,8192," + kDate + ",16,2,1") +
                    Row("C:\\data\\", "150,8192," + kDate + ",16,2,0") +
                    Row("C:\\data\\a.txt", "100,4096," + kDate + ",32") +
                    Row("C:\\data\\README.", "50,04096," + kDate + ",33");
  // An offset of one hour, matched by the kJan2 - 1.0 / 24 expected for README's date.
  auto files = Import(csv, "list.csv", 1.0 / 24);
  ASSERT_FALSE(files->WasError) << files->ErrorMEssage;
  EXPECT_TRUE(files->WasCSVFile);
  EXPECT_TRUE(files->CSVHasFilesFlag);

  auto records = ByPath(*files);
  // C:, data, a.txt and README; the root row's path is stored under the name "C:" without its
  // backslash.
  ASSERT_EQ(records.size(), 4u);
  PMFT_RECORD root = files->FFileList.front();
  EXPECT_EQ(root->Name(), u"C:");
  EXPECT_EQ(root->RecNo, 5u);
  EXPECT_EQ(records["C:\\"], root);
  ASSERT_TRUE(records.count("C:\\data\\a.txt"));
  // The dot the exporter appends to names without one is dropped again.
  ASSERT_TRUE(records.count("C:\\data\\README"));

  const TMFT_RECORD& readme = *records["C:\\data\\README"];
  EXPECT_TRUE(readme.DoNotCountFlag);
  EXPECT_EQ(readme.AllocSize, 4096u);
  EXPECT_EQ(readme.DOSAttrib, 33u);
  EXPECT_NEAR(readme.ModifiedDate, kJan2 - 1.0 / 24, 1e-9);  // local time back to UTC
  EXPECT_FALSE(records["C:\\data\\a.txt"]->DoNotCountFlag);
  EXPECT_EQ(readme.FileRecFlags & ~kRecordOwnSizeBelow, 0);
  EXPECT_EQ(records["C:\\data"]->FileRecFlags, kRecordIsDirectory);

  // 150 = 100 + 50, since sizes count both files even though README is flagged.
  EXPECT_EQ(root->SubFoldersTotSize(), 150u);
  EXPECT_EQ(root->SubFoldersTotSizeAlloc(), 4096u);  // the flagged row's allocation is left out
  EXPECT_EQ(root->SubFoldersNumFiles(), 2);
  EXPECT_EQ(root->SubFoldersNumDirs(), 1);
}

TEST_F(CsvImportTest, LinuxPathsInATsvFileKeepTheirStyle) {
  const std::string rest = "\t4096\t" + kDate + "\t16\t0\t0\n";
  // Tab-separated with LF line ends. "/" and "/home" have no rows and are created for the paths
  // below them. The backslash in a\b.txt stays part of the name.
  std::string tsv = kTitle + "\n" + "\"/home/ann/\"\t30" + rest + "\"/home/ann/x/\"\t10" + rest +
                    "\"/home/ann/X/\"\t0" + rest + "\"/home/ann/x/f.txt\"\t10" + rest +
                    "\"/home/ann/g.\"\t20" + rest + "\"/home/ann/a\\b.txt\"\t1" + rest;
  // The upper-case extension still reads as tab-separated.
  auto files = Import(tsv, "export.TSV");
  ASSERT_FALSE(files->WasError) << files->ErrorMEssage;
  auto records = ByPath(*files);
  EXPECT_EQ(files->FFileList.front()->Name(), u"/");
  for (const char* path : {"/", "/home", "/home/ann", "/home/ann/x", "/home/ann/X",
                           "/home/ann/x/f.txt", "/home/ann/g", "/home/ann/a\\b.txt"}) {
    EXPECT_TRUE(records.count(path)) << path;
  }
  EXPECT_EQ(records.size(), 8u);
  // Names differing only in case are different folders on Linux.
  EXPECT_NE(records["/home/ann/x"], records["/home/ann/X"]);
  EXPECT_EQ(records["/home/ann/x/f.txt"]->ParentMFTRec, records["/home/ann/x"]);
  // The /home/ann row gives 30, but the totals come from the file rows: 10 (x/f.txt) + 20 (g) + 1
  // (a\b.txt) = 31.
  EXPECT_EQ(records["/home/ann"]->SubFoldersTotSize(), 31u);
}

TEST_F(CsvImportTest, QuotedPathsWithQuotesSeparatorsAndLineBreaks) {
  // Sizes are powers of two so their sum shows which rows counted. The last row's month 13 is
  // invalid.
  std::string csv = kTitle + "\r\n" + Row("C:\\", "0,0," + kDate + ",16,0,0") +
                    Row("C:\\say \"\"hi\"\".txt", "1,0," + kDate + ",32") +
                    Row("C:\\a,b.txt", "2,0," + kDate + ",32") +
                    Row("C:\\line\nbreak.txt", "4,0," + kDate + ",32") +
                    Row("C:\\cr\r\nlf.txt", "8,0," + kDate + ",32") +
                    Row("C:\\bad\xFF.bin", "16,0," + kDate + ",32") +
                    Row("C:\\last.txt", "32,0,2024/13/01 00:00:00,32");
  auto files = Import(csv);
  auto records = ByPath(*files);
  EXPECT_TRUE(records.count("C:\\say \"hi\".txt"));
  EXPECT_TRUE(records.count("C:\\a,b.txt"));
  EXPECT_TRUE(records.count("C:\\line\nbreak.txt"));
  EXPECT_TRUE(records.count("C:\\cr\r\nlf.txt"));
  ASSERT_TRUE(records.count("C:\\bad\xFF.bin"));
  // The invalid UTF-8 byte 0xFF is kept in the name as the code unit 0xDCFF.
  EXPECT_EQ(records["C:\\bad\xFF.bin"]->Name(), std::u16string(u"bad\xDCFF.bin"));
  // 1 + 2 + 4 + 8 + 16 + 32 = 63: the row with the bad date still has its record counted.
  EXPECT_EQ(files->FFileList.front()->SubFoldersTotSize(), 63u);
  // Lines are counted in the file: the two cells with line breaks took two lines each.
  EXPECT_EQ(files->ErrorMEssage, "Failed to import CSV file (line 10)");
}

TEST_F(CsvImportTest, GarbageLinesAreSkippedAndBadDatesStopTheImport) {
  struct Case {
    std::string name;
    std::string body;  // after the title line
    std::vector<std::string> present;
    // For one good row this is 3: C:, d and a.txt.
    size_t records;     // all records, the folders made for the rows included
    std::string error;  // "" = no error
  };
  const std::string good = Row("C:\\d\\a.txt", "1,0," + kDate + ",32");
  const Case cases[] = {
      {"empty and unquoted lines", "\r\n\nplain text\r\n" + good, {"C:\\d\\a.txt"}, 3, ""},
      {"stray quote does not swallow the next row",
       "\"unterminated\r\n" + good,
       {"C:\\d\\a.txt"},
       3,
       ""},
      {"stray quote at the end", good + "\"never closed", {"C:\\d\\a.txt"}, 3, ""},
      {"non-numeric fields read as 0",
       Row("C:\\d\\n.txt", "x,y," + kDate + ",z"),
       {"C:\\d\\n.txt"},
       3,
       ""},
      {"30 February",
       good + Row("C:\\d\\b.txt", "1,0,2024/02/30 00:00:00,32") + good,
       {"C:\\d\\a.txt", "C:\\d\\b.txt"},
       4,
       "Failed to import CSV file (line 3)"},
      {"missing date",
       Row("C:\\d\\c.txt", "1,0") + good,
       {"C:\\d\\c.txt"},
       3,
       "Failed to import CSV file (line 2)"},
      {"title only", "", {" "}, 1, "Failed to import CSV file: it lists no folder"},
      {"no folder at all",
       Row("a.txt", "1,0," + kDate + ",32"),
       {"a.txt", " "},
       2,
       "Failed to import CSV file: it lists no folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto files = Import(kTitle + "\r\n" + c.body);
    auto records = ByPath(*files);
    for (const std::string& path : c.present) EXPECT_TRUE(records.count(path)) << path;
    EXPECT_EQ(records.size(), c.records);
    EXPECT_EQ(files->WasError, !c.error.empty());
    EXPECT_EQ(files->ErrorMEssage, c.error);
  }
  // A file of no bytes at all has no title line either.
  EXPECT_EQ(Import("")->ErrorMEssage, "Failed to import CSV file: it lists no folder");
}

TEST_F(CsvImportTest, FoldersOnlyExportTakesTotalsFromTheFile) {
  // Only folder rows, so CSVHasFilesFlag stays false and the totals come from the Size, Allocated,
  // Files and Folders columns: 1000, 2000, 7 and 3.
  std::string csv = kTitle + "\r\n" + Row("D:\\Data\\", "1000,2000," + kDate + ",16,7,3") +
                    Row("D:\\Data\\sub\\", "600,1200," + kDate + ",16,4,1");
  auto files = Import(csv);
  ASSERT_FALSE(files->WasError);
  EXPECT_FALSE(files->CSVHasFilesFlag);
  auto records = ByPath(*files);
  // The folder scan of D:\Data hangs below the drive D:, created first.
  EXPECT_EQ(files->FFileList.front()->Name(), u"D:");
  const TMFT_RECORD& data = *records["D:\\Data"];
  EXPECT_EQ(data.SubFoldersTotSize(), 1000u);
  EXPECT_EQ(data.SubFoldersTotSizeAlloc(), 2000u);
  EXPECT_EQ(data.SubFoldersNumFiles(), 7);
  EXPECT_EQ(data.SubFoldersNumDirs(), 3);
  EXPECT_EQ(records["D:\\Data\\sub"]->SubFoldersNumFiles(), 4);
}

TEST_F(CsvImportTest, FoldersNamedBeforeTheirRowAreCreatedOnceAndUNCPaths) {
  // The file row comes before its folder's row, which spells the folder in another case, and a UNC
  // path follows.
  std::string csv = kTitle + "\r\n" + Row("C:\\late\\a.txt", "5,0," + kDate + ",32") +
                    Row("C:\\LATE\\", "5,0," + kDate + ",17,1,0") +
                    Row("\\\\srv\\share\\x.txt", "3,0," + kDate + ",32");
  auto files = Import(csv);
  ASSERT_FALSE(files->WasError);
  int late_folders = 0;
  // Drive-letter paths match without regard to case, so LATE reuses the folder made as "late",
  // which keeps that first spelling.
  for (PMFT_RECORD r : files->FFileList) late_folders += r->Name() == u"late";
  EXPECT_EQ(late_folders, 1);
  auto records = ByPath(*files);
  // The folder made for the file takes its own row's data when that row comes.
  EXPECT_EQ(records["C:\\late"]->DOSAttrib, 17u);
  EXPECT_NEAR(records["C:\\late"]->ModifiedDate, kJan2, 1e-9);
  EXPECT_EQ(records["C:\\late"]->SubFoldersTotSize(), 5u);
  ASSERT_TRUE(records.count("\\\\srv\\share\\x.txt"));
  // For \\srv\share\x.txt the grandparent is the record named "\\srv".
  EXPECT_EQ(records["\\\\srv\\share\\x.txt"]->ParentMFTRec->ParentMFTRec->Name(), u"\\\\srv");
}

TEST_F(CsvImportTest, LargeFileAcrossReadBuffersWithProgressAndCancel) {
  std::string csv = kTitle + "\r\n" + Row("/big/", "0,0," + kDate + ",16,0,0");
  const int rows = 7000;
  for (int i = 0; i < rows; ++i) {
    // Every 97th path spans two lines, so some of them straddle a read buffer boundary.
    std::string name = i % 97 == 0 ? "multi\nline" + std::to_string(i) : "f" + std::to_string(i);
    csv += Row("/big/" + name + ".dat", "1,0," + kDate + ",32");
  }
  // At least 256 KiB, so reading needs several buffers.
  ASSERT_GT(csv.size(), 2u * 128 * 1024);
  std::string path = dir_ + "/big.csv";
  std::ofstream(path, std::ios::binary) << csv;

  // Built directly rather than through Import so OnProgress is attached before processing.
  auto files = TNTFS_FILES::CreateSlow(path);
  int last_percent = -1;
  int64_t last_files = 0;
  files->OnProgress = [&](int, int percent, int64_t numfiles, int64_t) {
    EXPECT_GE(percent, last_percent);
    last_percent = percent;
    last_files = numfiles;
  };
  files->ProcessMFTRecords();
  ASSERT_FALSE(files->WasError) << files->ErrorMEssage;
  // Two records beyond the rows: "/" and "/big".
  EXPECT_EQ(files->FFileList.size(), 2u + rows);
  EXPECT_EQ(last_percent, 100);
  EXPECT_EQ(last_files, rows);

  auto cancelled = TNTFS_FILES::CreateSlow(path);
  // Cancelling in the first progress call stops the import almost at once.
  cancelled->OnProgress = [&](int, int, int64_t, int64_t) { cancelled->CancelProcess(); };
  cancelled->ProcessMFTRecords();
  EXPECT_EQ(cancelled->FFileList.size(), 2u);  // "/" and the first row
}

// A walked tree with awkward names, exported as a file list and imported again, gives back
// every path, size, allocation and hard-link flag.
TEST_F(CsvImportTest, WalkExportImportRoundTrip) {
  const std::string tree = dir_ + "/tree";
  const std::vector<std::string> names = {
      "plain.txt",   "README",       "say \"hi\".txt",  "a,b.txt",         "tab\there.txt",
      "line\nbreak", "cr\r\nlf.txt", "bad\xFF\xFE.bin", "caf\xC3\xA9.txt", ".hidden"};
  fs::create_directories(tree + "/sub dir/\"quoted\"");
  for (size_t i = 0; i < names.size(); ++i) {
    std::ofstream(tree + "/sub dir/" + names[i], std::ios::binary) << std::string(i * 100, 'x');
  }
  std::ofstream(tree + "/sub dir/\"quoted\"/big.bin", std::ios::binary) << std::string(9000, 'y');
  fs::create_hard_link(tree + "/sub dir/\"quoted\"/big.bin", tree + "/link.bin");

  for (const std::string list : {"round.csv", "round.tsv"}) {
    SCOPED_TRACE(list);
    auto walked = TNTFS_FILES::CreateSlow(tree);
    walked->ProcessMFTRecords();
    // A walked tree, not a list, so both CSV flags are passed as false.
    walked->CalculateDirSizes(true, false, false, false, false);
    FileListExportOptions options;
    // An identity conversion, so the list holds UTC dates and the import with offset 0 reads them
    // back unchanged.
    options.to_local = [](TDateTime utc, TDateTime& local) {
      local = utc;
      return true;
    };
    std::string error;
    // The hard link makes big.bin and link.bin share their data, which is what DoNotCountFlag is
    // compared against below.
    ASSERT_TRUE(ExportRecordList(walked->FFileList, dir_ + "/" + list, options, &error)) << error;

    auto imported = TNTFS_FILES::CreateSlow(dir_ + "/" + list);
    imported->ProcessMFTRecords();
    ASSERT_FALSE(imported->WasError) << imported->ErrorMEssage;
    auto back = ByPath(*imported);
    for (PMFT_RECORD r : walked->FFileList) {
      std::string path = Utf16ToFileName(GetRecordPath(r));
      ASSERT_TRUE(back.count(path)) << path;
      const TMFT_RECORD& b = *back[path];
      EXPECT_EQ(b.IsDirectory(), r->IsDirectory()) << path;
      // The imported list is not aggregated, so FileSize is the raw column; for a folder the
      // exporter wrote its subtree total.
      EXPECT_EQ(b.FileSize, r->SubFoldersTotSize()) << path;
      EXPECT_EQ(b.AllocSize, r->SubFoldersTotSizeAlloc()) << path;
      EXPECT_EQ(b.DoNotCountFlag, r->DoNotCountFlag) << path;
      EXPECT_EQ(b.DOSAttrib, r->DOSAttrib) << path;
      // Dates are compared within one second.
      EXPECT_NEAR(b.ModifiedDate, r->ModifiedDate, 1.0 / 86400) << path;
    }
  }
}

// A list that cannot be opened or read fails: a failed read is not the end of the list.
TEST_F(CsvImportTest, UnreadableListThrows) {
  // A folder opens under the list's name but cannot be read, unlike a missing file, which cannot
  // be opened at all.
  fs::create_directory(dir_ + "/folder.csv");
  struct Case {
    const char* name;
    const char* message;
  };
  const Case cases[] = {{"missing.csv", "Cannot open file"}, {"folder.csv", "Cannot read file"}};
  for (const Case& c : cases) {
    auto files = TNTFS_FILES::CreateSlow(dir_ + "/" + c.name);
    try {
      // Both failures surface as std::runtime_error thrown from ProcessMFTRecords rather than
      // through WasError; ADD_FAILURE is reached only when nothing is thrown.
      files->ProcessMFTRecords();
      ADD_FAILURE() << c.name << ": no error";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace quarvel
