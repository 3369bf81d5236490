// A tree compared with its own earlier CSV export, read back as a scan source: the rows of
// the export with the change columns.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/export/file_list_export.h"
#include "core/model/scan_comparison.h"
#include "export/export_test_util.h"
#include "support/record_tree.h"

namespace quarvel {
namespace {

using testing::FixedZone;
using testing::ReadBytes;
using testing::RecordTree;
using testing::TempDir;

// Dates are written at a zero offset, matching the zero GMT offset that Import sets on the files
// it reads back.
FileListExportOptions Options(const ScanComparison* comparison) {
  FileListExportOptions options;
  options.to_local = FixedZone(0);
  options.comparison = comparison;
  return options;
}

// Loads the single root into a folder tree model, sorts it by the folder column and writes that
// model to `path`; on a failed export the error text is printed and the test stops here.
void Export(PMFT_RECORD root, const std::string& path, const FileListExportOptions& options) {
  FolderTreeModel model;
  model.LoadRoots({root});
  model.SetSort({kColFolder, false});
  std::string error;
  ASSERT_TRUE(ExportFolderTree(model, path, options, &error)) << error;
}

std::unique_ptr<TNTFS_FILES> Import(const std::string& path) {
  // CreateSlow picks the reader from the path, so the CSV becomes a scan source; totals can only
  // be summed after ProcessMFTRecords has built the records.
  std::unique_ptr<TNTFS_FILES> files = TNTFS_FILES::CreateSlow(path);
  files->Fgmttimeoffset = 0;
  files->ProcessMFTRecords();
  EXPECT_FALSE(files->WasError) << files->ErrorMEssage;
  files->CalculateDirSizes(true, files->WasCSVFile, files->CSVHasFilesFlag, false, false);
  return files;
}

// Each row as "path size allocated files | size change, allocated change, files change, word"
// (the paths of this test hold no commas).
std::vector<std::string> Rows(const std::string& csv) {
  std::vector<std::string> rows;
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);  // titles
  while (std::getline(in, line)) {
    // Lines end in CRLF, so the trailing CR is dropped before splitting.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> cells;
    std::istringstream row(line);
    for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
    // getline yields no token after a final comma, so a row ending in an empty cell would
    // otherwise be one cell short.
    if (line.back() == ',') cells.emplace_back();
    // Rows without exactly 11 cells are reported and left out.
    EXPECT_EQ(cells.size(), 11u) << line;
    if (cells.size() != 11) continue;
    // Cells 0, 1, 2 and 5 give the path, size, allocated size and file count; cells 7 to 10 are
    // the four change columns.
    rows.push_back(cells[0] + " " + cells[1] + " " + cells[2] + " " + cells[5] + " | " + cells[7] +
                   "," + cells[8] + "," + cells[9] + "," + cells[10]);
  }
  return rows;
}

TEST(CompareExport, TreeAgainstItsEarlierCsvExport) {
  RecordTree before(u"/home/ann");
  before.File(before.root, u"same.txt", 100, 4096);
  before.File(before.root, u"grow.txt", 100, 4096);
  before.File(before.root, u"shrink.txt", 5000, 8192);
  before.File(before.root, u"gone.txt", 50, 4096);
  PMFT_RECORD old_dir = before.Folder(before.root, u"olddir");
  before.File(before.Folder(old_dir, u"deep"), u"y", 20, 4096);
  before.File(old_dir, u"x", 10, 4096);
  PMFT_RECORD docs = before.Folder(before.root, u"docs");
  before.File(docs, u"cv.odt", 300, 4096);
  before.File(docs, u"old.odt", 30, 4096);
  before.File(before.Folder(before.root, u"locked"), u"kept", 70, 4096);
  before.Finish();
  TempDir dir;
  // The earlier state is exported without a comparison and read back as its own scan.
  Export(before.root, dir / "before.csv", Options(nullptr));
  std::unique_ptr<TNTFS_FILES> earlier = Import(dir / "before.csv");

  RecordTree now(u"/home/ann");
  now.File(now.root, u"same.txt", 100, 4096);
  now.File(now.root, u"grow.txt", 4100, 8192);
  now.File(now.root, u"shrink.txt", 1000, 4096);
  PMFT_RECORD docs_now = now.Folder(now.root, u"docs");
  now.File(docs_now, u"cv.odt", 300, 4096);
  PMFT_RECORD new_dir = now.Folder(now.root, u"newdir");
  now.File(new_dir, u"n", 7, 4096);
  // Not readable now: what it held then is not reported as removed.
  now.files.Marks.MarkUnread(*now.Folder(now.root, u"locked"), "Permission denied");
  now.Finish();

  ScanComparison comparison;
  // The current tree is compared against the tree read back from the earlier export.
  comparison.Compare({&now.files}, {earlier.get()});
  Export(now.root, dir / "now.csv", Options(&comparison));
  const std::string csv = ReadBytes(dir / "now.csv");
  // From the comma before "Size Change" to the first CR, the title line must end in exactly the
  // four change titles.
  EXPECT_EQ(csv.substr(0, csv.find('\r')).substr(csv.find("Size Change") - 1),
            ",Size Change,Allocated Change,Files Change,Change");
  // Root size change: before 5680, less 70 in locked, is 5610, and 5507 - 5610 = -103; files 5 -
  // (9 - 1) = -3; allocated 24576 - 36864 = -12288. Locked shows empty changes, and rows that
  // exist only before come after the current rows.
  const std::vector<std::string> expected = {
      "\"/home/ann/\" 5507 24576 5 | -103,-12288,-3,shrunk",
      "\"/home/ann/docs/\" 300 4096 1 | -30,-4096,-1,shrunk",
      "\"/home/ann/docs/cv.odt\" 300 4096 0 | 0,0,0,same",
      "\"/home/ann/docs/old.odt\" 0 0 0 | -30,-4096,-1,removed",
      "\"/home/ann/grow.txt\" 4100 8192 0 | 4000,4096,0,grown",
      "\"/home/ann/locked/\" 0 0 0 | ,,,same",
      "\"/home/ann/newdir/\" 7 4096 1 | 7,4096,1,new",
      "\"/home/ann/newdir/n.\" 7 4096 0 | 7,4096,1,new",
      "\"/home/ann/same.txt\" 100 4096 0 | 0,0,0,same",
      "\"/home/ann/shrink.txt\" 1000 4096 0 | -4000,-4096,0,shrunk",
      "\"/home/ann/gone.txt\" 0 0 0 | -50,-4096,-1,removed",
      "\"/home/ann/olddir/\" 0 0 0 | -30,-8192,-2,removed",
      "\"/home/ann/olddir/deep/\" 0 0 0 | -20,-4096,-1,removed",
      "\"/home/ann/olddir/deep/y.\" 0 0 0 | -20,-4096,-1,removed",
      "\"/home/ann/olddir/x.\" 0 0 0 | -10,-4096,-1,removed",
  };
  EXPECT_EQ(Rows(csv), expected);
}

}  // namespace
}  // namespace quarvel
