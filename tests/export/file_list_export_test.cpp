/*
 * Tests the file-list export. A small drive tree is built with RecordTree, loaded into a
 * FolderTreeModel and written by ExportFolderTree, ExportTreeNodes or ExportRecordList into a
 * temporary folder. The bytes read back are compared with golden files or searched for expected
 * rows. Interactive() supplies a fixed UTC+1 zone, and CommandLine() adds command_line, which is
 * what makes filters, depth and the optional columns take effect. The last tests check the helpers
 * for output names, dates and name bytes directly.
 */
#include "core/export/file_list_export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "core/platform/fs_names.h"
#include "export/export_test_util.h"
#include "support/local_time.h"
#include "support/record_tree.h"

namespace quarvel {
namespace {

using testing::ExpectGolden;
using testing::FixedZone;
using testing::ReadBytes;
using testing::RecordTree;
using testing::TempDir;

// C:
//   Users\ann\notes.txt, Users\ann\README   (a file without a dot)
//   photos\ a.jpg b.JPG c.png link.jpg      (4 own files: a file-group entry; link.jpg is a
//                                            further hard link with DoNotCountFlag)
//   boot.ini                                (hidden, system)
struct DriveTree {
  // With the UTC+1 zone of Interactive(), the root's date 45000.5 (2023/03/15 12:00 UTC) is
  // written as 2023/03/15 13:00:00.
  DriveTree() : tree(u"C:", 45000.5) {
    PMFT_RECORD users = tree.Folder(tree.root, u"Users", 44900.25);
    PMFT_RECORD ann = tree.Folder(users, u"ann", 44950.75);
    // One second past midnight of 45001: written as 2023/03/16 01:00:01 with the UTC+1 zone.
    tree.File(ann, u"notes.txt", 1500, 4096, 45001.0 + 1.0 / 86400.0);
    tree.File(ann, u"README", 10, 4096, 40000.0);
    PMFT_RECORD photos = tree.Folder(tree.root, u"photos", 45002.0);
    tree.File(photos, u"a.jpg", 100, 4096, 45002.1);
    tree.File(photos, u"b.JPG", 200, 4096, 45002.2);
    tree.File(photos, u"c.png", 300, 4096, 45002.3);
    // link.jpg allocates 0 bytes, yet its 400 bytes still count toward photos' 1000 and the root's
    // 2560 (1510 + 1000 + 50). The root's allocation is 24576, which is six files of 4096 each.
    PMFT_RECORD link = tree.File(photos, u"link.jpg", 400, 0, 45002.4);
    link->DoNotCountFlag = true;
    // 0x27 is written as attribute 39. Day 36526 is 2000/01/01 00:00 UTC, so the row shows
    // 01:00:00.
    tree.File(tree.root, u"boot.ini", 50, 4096, 36526.0, 0x27);
    tree.Finish();
    model.LoadRoots({tree.root});
    // The expected path lists in the tests below (boot.ini, photos, Users) follow from this
    // ascending folder-column sort.
    model.SetSort({kColFolder, false});
  }
  RecordTree tree;
  FolderTreeModel model;
};

// The zone is fixed so that the expected dates do not depend on the machine that runs the test.
FileListExportOptions Interactive() {
  FileListExportOptions options;
  options.to_local = FixedZone(1);
  return options;
}

// Interactive exports ignore the filter and the export_files/export_folders options (see the end
// of RowTestOfTheCommandLine), so every option test starts from this one.
FileListExportOptions CommandLine() {
  FileListExportOptions options = Interactive();
  options.command_line = true;
  return options;
}

// The path cells of a file, one per row (header skipped).
std::vector<std::string> PathCells(const std::string& bytes) {
  // Skips the header by starting after the first CRLF. Each row's cell is taken from its opening
  // quote to the next quote, so this only works for names that contain no quote.
  std::vector<std::string> cells;
  size_t pos = bytes.find("\r\n");
  // The pos + 2 < size check stops at the CRLF that ends the last row.
  while (pos != std::string::npos && pos + 2 < bytes.size()) {
    size_t start = pos + 2;
    size_t end = bytes.find('"', start + 1);
    cells.push_back(bytes.substr(start + 1, end - start - 1));
    pos = bytes.find("\r\n", end);
  }
  return cells;
}

// The TempDir lives only inside this call, so the file is removed once its bytes have been read. A
// failed export is reported, and whatever was written is still returned.
std::string ExportToString(FolderTreeModel& model, const FileListExportOptions& options,
                           const std::string& name = "out.csv") {
  TempDir dir;
  std::string error;
  EXPECT_TRUE(ExportFolderTree(model, dir / name, options, &error)) << error;
  return ReadBytes(dir / name);
}

TEST(FileListExport, GoldenCsvOfADriveTree) {
  DriveTree t;
  ExpectGolden(ExportToString(t.model, Interactive()), "drive_tree.csv");
}

TEST(FileListExport, GoldenTsvWithEveryColumn) {
  DriveTree t;
  FileListExportOptions options = CommandLine();
  // This turns every optional column on. The upper-case ".TSV" name still selects tab separators,
  // since IsTsvFileName ignores case.
  options.mft_recno = options.all_dates = options.all_sizes = true;
  options.split_filename = options.percent_of_parent = options.drive_capacity = true;
  options.capacity_of = [](const TMFT_RECORD&, uint64_t& capacity) {
    capacity = 500107862016;
    return true;
  };
  t.model.SetSort(HeadlessTreeOrderFor(true, 1).order);
  ExpectGolden(ExportToString(t.model, options, "out.TSV"), "drive_tree_all_columns.tsv");
}

// Percentages use sizes here, not allocations. notes.txt: 1500 / 1510 = 99.337…, written as 99.34.
// link.jpg: 400 / 1000 = 40.00.
TEST(FileListExport, PercentOfParentFollowsTheHeaderAndDecimals) {
  DriveTree t;
  FileListExportOptions options = CommandLine();
  options.percent_of_parent = true;
  options.percent_uses_allocated = false;
  options.percent_decimals = 2;
  std::string bytes = ExportToString(t.model, options);
  // notes.txt: 1500 of ann's 1510 bytes; link.jpg counts its own FileSize, of photos' 1000.
  EXPECT_NE(
      bytes.find("\"C:\\Users\\ann\\notes.txt\",1500,4096,2023/03/16 01:00:01,32,0,0,99.34\r\n"),
      std::string::npos);
  EXPECT_NE(bytes.find("\"C:\\photos\\link.jpg\",400,00,"), std::string::npos);
  EXPECT_NE(bytes.find(",0,0,40.00\r\n"), std::string::npos);
  // The root row shows 2560 bytes, 24576 allocated, attribute 16, 7 files and 3 folders (Users,
  // ann, photos), with 100.00 as it has no parent.
  EXPECT_NE(bytes.find("\"C:\\\",2560,24576,2023/03/15 13:00:00,16,7,3,100.00\r\n"),
            std::string::npos);
}

TEST(FileListExport, MaxDepthCountsGroupedFilesAsDirectChildren) {
  DriveTree t;
  FileListExportOptions options = Interactive();
  // Depth 1 gives the root and its direct children only. Depth 2 adds ann and photos' files, but
  // not ann's files, which are at depth 3.
  options.max_depth = 1;
  EXPECT_EQ(PathCells(ExportToString(t.model, options)),
            (std::vector<std::string>{"C:\\", "C:\\boot.ini", "C:\\photos\\", "C:\\Users\\"}));
  // photos' four files sit below a file-group entry, yet count as its direct children.
  options.max_depth = 2;
  EXPECT_EQ(PathCells(ExportToString(t.model, options)),
            (std::vector<std::string>{"C:\\", "C:\\boot.ini", "C:\\photos\\", "C:\\photos\\a.jpg",
                                      "C:\\photos\\b.JPG", "C:\\photos\\c.png",
                                      "C:\\photos\\link.jpg", "C:\\Users\\", "C:\\Users\\ann\\"}));
}

// Each case exports the same tree with different command-line filters and compares the path cells.
// A name without a dot, such as README, is written with a trailing dot in its path cell.
TEST(FileListExport, RowTestOfTheCommandLine) {
  DriveTree t;
  struct Case {
    const char16_t* filter;
    const char16_t* exclude;
    bool full_path;
    bool folders;
    bool files;
    std::vector<std::string> rows;
  } cases[] = {
      // Folders fail "*.txt" but the walk still goes into them.
      {u"*.txt", u"", false, true, true, {"C:\\Users\\ann\\notes.txt"}},
      {u"",
       u"*.jpg",
       false,
       true,
       false,
       {"C:\\", "C:\\photos\\", "C:\\Users\\", "C:\\Users\\ann\\"}},
      {u"",
       u"",
       true,
       false,
       true,
       {"C:\\boot.ini", "C:\\photos\\a.jpg", "C:\\photos\\b.JPG", "C:\\photos\\c.png",
        "C:\\photos\\link.jpg", "C:\\Users\\ann\\notes.txt", "C:\\Users\\ann\\README."}},
      {u"\\ann\\",
       u"",
       true,
       true,
       true,
       {"C:\\Users\\ann\\", "C:\\Users\\ann\\notes.txt", "C:\\Users\\ann\\README."}},
  };
  for (const Case& c : cases) {
    FileListExportOptions options = CommandLine();
    options.filter = c.filter;
    options.filter_exclude = c.exclude;
    options.filter_full_path = c.full_path;
    options.export_folders = c.folders;
    options.export_files = c.files;
    EXPECT_EQ(PathCells(ExportToString(t.model, options)), c.rows);
  }
  // Interactive exports write every node whatever the options say.
  FileListExportOptions interactive = Interactive();
  interactive.export_files = false;
  interactive.filter = u"*.txt";
  // 11 rows is every node: the root, 3 folders and 7 files, even though the filter and
  // export_files would drop most of them.
  EXPECT_EQ(PathCells(ExportToString(t.model, interactive)).size(), 11u);
}

// Linux names may hold quotes, commas, tabs and line breaks, and bytes that are not UTF-8.
TEST(FileListExport, AwkwardLinuxNamesAreQuotedAndKeepTheirBytes) {
  RecordTree tree(u"/");
  PMFT_RECORD weird = tree.Folder(tree.root, u"we\"ird");
  tree.File(weird, u"a,b", 1, 4096);
  tree.File(tree.root, u"line\r\nbreak.txt", 2, 4096);
  tree.File(tree.root, u"tab\tname.txt", 3, 4096);
  // The bytes that are not UTF-8 come out unchanged in the row below.
  tree.File(tree.root, FileNameToUtf16("caf\xe9\xff.bin"), 4, 4096);
  tree.Finish();
  FolderTreeModel model;
  model.LoadRoots({tree.root});
  model.SetSort({kColFolder, false});
  std::string bytes = ExportToString(model, Interactive());
  const char* rows[] = {
      "\"/\",10,16384,",
      "\r\n\"/caf\xe9\xff.bin\",4,4096,",
      "\r\n\"/line\r\nbreak.txt\",2,4096,",
      "\r\n\"/tab\tname.txt\",3,4096,",
      "\r\n\"/we\"\"ird/\",1,4096,",
      "\r\n\"/we\"\"ird/a,b.\",1,4096,",
  };
  // Each search starts at the previous match, so the rows must appear in this order.
  size_t last = 0;
  for (const char* row : rows) {
    size_t at = bytes.find(row, last);
    EXPECT_NE(at, std::string::npos) << row;
    if (at != std::string::npos) last = at;
  }
}

// The split cells are the root, the folders between root and file, the stem, and the extension
// after the last dot. A UNC root splits into server and share. "/data" splits into "/" and "data".
// A name without a dot has an empty extension, and quotes are doubled in each cell.
TEST(FileListExport, SplitFileNameCells) {
  struct Case {
    const char16_t* root;
    std::vector<const char16_t*> names;  // folders, then the file
    const char* cells;                   // the file row's split cells
  } cases[] = {
      {u"C:", {u"Users", u"ann", u"notes.txt"}, "\"C:\",\"Users\\ann\",\"notes\",\"txt\""},
      {u"\\\\srv\\share", {u"a.b"}, "\"\\\\srv\\\",\"share\",\"a\",\"b\""},
      {u"/", {u"home", u"ann", u"x.tar.gz"}, "\"/\",\"home/ann\",\"x.tar\",\"gz\""},
      {u"/data", {u"README"}, "\"/\",\"data\",\"README\",\"\""},
      {u"C:", {u"q\"x.t\"t"}, "\"C:\",\"\",\"q\"\"x\",\"t\"\"t\""},
  };
  for (const Case& c : cases) {
    RecordTree tree(c.root);
    PMFT_RECORD parent = tree.root;
    for (size_t i = 0; i + 1 < c.names.size(); ++i) parent = tree.Folder(parent, c.names[i]);
    tree.File(parent, c.names.back(), 1, 0);
    tree.Finish();
    FolderTreeModel model;
    model.LoadRoots({tree.root});
    FileListExportOptions options = CommandLine();
    options.split_filename = true;
    std::string bytes = ExportToString(model, options);
    // In a file row the split cells follow the attribute 32 and the two zero counts.
    EXPECT_NE(bytes.find(std::string(",32,0,0,") + c.cells + "\r\n"), std::string::npos)
        << c.cells << "\n"
        << bytes;
  }
}

// Three roots go to three files. The first keeps the given name, the others get _1 and _2 in sort
// order, and the missing sub folder is created.
TEST(FileListExport, OneFilePerSourceWithNumberedNames) {
  RecordTree a(u"C:"), b(u"D:"), c(u"/mnt/e");
  a.Finish();
  b.Finish();
  c.Finish();
  FolderTreeModel model;
  model.LoadRoots({a.root, b.root, c.root});
  model.SetSort({kColFolder, false});
  TempDir dir;
  std::string error;
  std::vector<std::string> written;
  ASSERT_TRUE(ExportFolderTree(model, dir / "sub/x.csv", Interactive(), &error, &written)) << error;
  ASSERT_EQ(written, (std::vector<std::string>{dir / "sub/x.csv", dir / "sub/x_1.csv",
                                               dir / "sub/x_2.csv"}));
  EXPECT_EQ(PathCells(ReadBytes(written[0])), std::vector<std::string>{"/mnt/e/"});
  EXPECT_EQ(PathCells(ReadBytes(written[1])), std::vector<std::string>{"C:\\"});
  EXPECT_EQ(PathCells(ReadBytes(written[2])), std::vector<std::string>{"D:\\"});

  // An empty tree: the header line only, with the byte-order mark.
  FolderTreeModel empty;
  ASSERT_TRUE(ExportFolderTree(empty, dir / "empty.tsv", Interactive(), &error));
  // The .tsv name selects tabs, even for a header-only file.
  EXPECT_EQ(ReadBytes(dir / "empty.tsv"),
            "\xEF\xBB\xBF文件名称\t大小  \t分配       \t修改时间\t属性\t文件\t文件夹\r\n");
}

TEST(FileListExport, FailuresAreReportedNeverPassedOffAsSuccess) {
  DriveTree t;
  TempDir dir;
  std::string error;
  // A folder in the way cannot be created: a regular file stands where it should be.
  ASSERT_TRUE(ExportFolderTree(t.model, dir / "file", Interactive(), &error));
  EXPECT_FALSE(ExportFolderTree(t.model, dir / "file/sub/x.csv", Interactive(), &error));
  EXPECT_NE(error.find("file/sub/x.csv"), std::string::npos) << error;
  // A device is refused as an output (outputs are regular files).
  if (std::filesystem::exists("/dev/full")) {
    error.clear();
    EXPECT_FALSE(ExportFolderTree(t.model, "/dev/full", Interactive(), &error));
    EXPECT_FALSE(error.empty());
  }
  error.clear();
  // The flat-list export fails the same way when a regular file stands in place of a parent
  // folder.
  EXPECT_FALSE(ExportRecordList({t.tree.root}, dir / "file/y.csv", Interactive(), &error));
  EXPECT_FALSE(error.empty());
}

TEST(FileListExport, SelectionAndFlatListExports) {
  DriveTree t;
  // Under the folder sort, boot.ini is row 0 of the root and photos is row 1. The ASSERT confirms
  // which node is photos.
  TreeNodeId root = t.model.TopLevel(0);
  TreeNodeId photos = t.model.Child(root, 1);
  TreeNodeId boot = t.model.Child(root, 0);
  ASSERT_EQ(t.model.Data(photos).Record->Name(), u"photos");
  TempDir dir;
  std::string error;
  FileListExportOptions options = CommandLine();
  options.percent_of_parent = true;
  // Selecting a folder exports its files too. The root is not written, since it was not selected.
  ASSERT_TRUE(ExportTreeNodes(t.model, {boot, photos}, dir / "sel.csv", options, &error));
  EXPECT_EQ(
      PathCells(ReadBytes(dir / "sel.csv")),
      (std::vector<std::string>{"C:\\boot.ini", "C:\\photos\\", "C:\\photos\\a.jpg",
                                "C:\\photos\\b.JPG", "C:\\photos\\c.png", "C:\\photos\\link.jpg"}));
  // The flat list: every row counts as having no parent.
  ASSERT_TRUE(ExportRecordList({t.model.Data(boot).Record}, dir / "flat.csv", options, &error));
  EXPECT_NE(ReadBytes(dir / "flat.csv")
                .find("\"C:\\boot.ini\",50,4096,2000/01/01 01:00:00,39,0,0,100\r\n"),
            std::string::npos);
}

// %D and %d expand to yyyymmdd and %t and %T to hhmmss. "%%" is left as two signs, and a lone
// trailing % is kept. _N goes before the extension, and a dot in a folder name is not taken as
// one. Only names ending in ".tsv", in any case, count as TSV.
TEST(FileListExport, FileNamesAndSeparators) {
  const std::tm start = test::LocalTm(2024, 2, 9, 7, 5, 3);
  EXPECT_EQ(ExpandExportFileName("/out/%D/scan_%t-%d%%.csv", start),
            "/out/20240209/scan_070503-20240209%%.csv");
  EXPECT_EQ(ExpandExportFileName("x%T%", start), "x070503%");
  EXPECT_EQ(NumberedExportFileName("/tmp/scan.csv", 1), "/tmp/scan_1.csv");
  EXPECT_EQ(NumberedExportFileName("/tmp/a.b/scan", 2), "/tmp/a.b/scan_2");
  for (const char* tsv : {"a.tsv", "a.TSV", "/x/b.TsV"}) EXPECT_TRUE(IsTsvFileName(tsv)) << tsv;
  for (const char* csv : {"a.csv", "a.tsvx", "tsv", "atsv"})
    EXPECT_FALSE(IsTsvFileName(csv)) << csv;
}

// Dates count days from 1899/12/30 and are rounded to milliseconds: 86399.9996 s rolls over to the
// next day, while 86399.4 s stays at 23:59:59. For -1.25 the day is 12/29 and the .25 fraction
// adds 06:00. Values out of the year range, such as 1e9, and NaN are written as day 0.
TEST(FileListExport, DatesAndLocalTime) {
  struct Case {
    TDateTime date;
    const char* text;
  } cases[] = {
      {0, "1899/12/30 00:00:00"},
      {45000.5, "2023/03/15 12:00:00"},
      {45000.0 + 86399.9996 / 86400.0, "2023/03/16 00:00:00"},  // rounded to milliseconds
      {45000.0 + 86399.4 / 86400.0, "2023/03/15 23:59:59"},
      {-1.25, "1899/12/29 06:00:00"},
      {2.0, "1900/01/01 00:00:00"},
      {-693593.0, "0001/01/01 00:00:00"},
      {2958465.5, "9999/12/31 12:00:00"},
      {1e9, "1899/12/30 00:00:00"},
      {std::nan(""), "1899/12/30 00:00:00"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendExportDate(out, c.date);
    EXPECT_EQ(out, c.text) << c.date;
  }

  // The system zone's rules for the date itself: summer and winter time differ.
  const char* old_tz = std::getenv("TZ");
  std::string saved = old_tz ? old_tz : "";
  // Berlin is UTC+2 in July and UTC+1 in January, so the two noon values differ by an hour. TZ is
  // restored before the comparison.
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  TDateTime summer = 0, winter = 0;
  ASSERT_TRUE(UtcToLocal(45108.5, summer));  // 2023-07-01 12:00 UTC
  ASSERT_TRUE(UtcToLocal(44927.5, winter));  // 2023-01-01 12:00 UTC
  if (old_tz) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  std::string out;
  AppendExportDate(out, summer);
  out += '|';
  AppendExportDate(out, winter);
  EXPECT_EQ(out, "2023/07/01 14:00:00|2023/01/01 13:00:00");
}

TEST(FileListExport, NameBytesMatchTheFileNameMapping) {
  const std::u16string names[] = {
      u"plain",
      u"caf\u00e9",
      u"\u4e2d\u6587",
      u"\U0001F600",
      FileNameToUtf16("\xff\xfe\x80"),
      u"lone \xd800 high",
      u"lone \xdc00 low",
      u"\xdbff",
  };
  for (const std::u16string& name : names) {
    // The leading "x" checks that the name bytes are appended, not written over the string.
    std::string out = "x";
    AppendFileNameBytes(name, out);
    EXPECT_EQ(out, "x" + Utf16ToFileName(name));
  }
}

}  // namespace
}  // namespace quarvel
