// Export, import the file back as a scan source, export again: the two files must be equal
// byte for byte, so nothing of a row is lost or changed by the CSV reader.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/export/file_list_export.h"
#include "core/model/ntfs_files.h"
#include "core/platform/fs_names.h"
#include "export/export_test_util.h"
#include "support/record_tree.h"

namespace quarvel {
namespace {

using testing::FixedZone;
using testing::ReadBytes;
using testing::RecordTree;
using testing::TempDir;

FileListExportOptions Options() {
  FileListExportOptions options;
  options.to_local = FixedZone(0);  // the importer's offset below is 0 too
  return options;
}

std::string Export(const std::vector<PMFT_RECORD>& roots, const std::string& path) {
  FolderTreeModel model;
  model.LoadRoots(roots);
  model.SetSort({kColFolder, false});
  std::string error;
  EXPECT_TRUE(ExportFolderTree(model, path, Options(), &error)) << error;
  return ReadBytes(path);
}

// Imports `path` as the scan driver would and exports the result to `again`.
std::string ImportAndExport(const std::string& path, const std::string& again) {
  std::unique_ptr<TNTFS_FILES> files = TNTFS_FILES::CreateSlow(path);
  files->Fgmttimeoffset = 0;
  files->ProcessMFTRecords();
  EXPECT_FALSE(files->WasError) << files->ErrorMEssage;
  files->CalculateDirSizes(true, files->WasCSVFile, files->CSVHasFilesFlag, false, false);
  int32_t index = 1;
  files->SetNameSortIndex(files->MFTRoot, index);
  return Export({files->FindDir(kRootRecNo)}, again);
}

void BuildDrive(RecordTree& t) {
  PMFT_RECORD users = t.Folder(t.root, u"Users", 44900.25);
  PMFT_RECORD ann = t.Folder(users, u"ann", 44950.75);
  t.File(ann, u"notes.txt", 1500, 4096, 45001.5);
  t.File(ann, u"README", 10, 4096, 40000.0, 0x21);
  PMFT_RECORD photos = t.Folder(t.root, u"photos", 45002.0);
  for (auto name : {u"a.jpg", u"b.JPG", u"c.png"}) t.File(photos, name, 100, 4096, 45002.25);
  t.File(photos, u"link.jpg", 400, 0, 45002.5)->DoNotCountFlag = true;
  t.File(photos, u"linked.jpg", 400, 4096, 45002.5)->DoNotCountFlag = true;
  PMFT_RECORD empty = t.Folder(t.root, u"empty", 45003.0);
  (void)empty;
}

void BuildAwkwardLinux(RecordTree& t) {
  PMFT_RECORD q = t.Folder(t.root, u"say \"hi\", ok");
  t.File(q, u"a,b", 1, 4096);
  t.File(q, u"tab\there.txt", 2, 4096);
  PMFT_RECORD nl = t.Folder(t.root, u"two\r\nlines");
  t.File(nl, u"line\nfeed", 3, 4096);
  t.File(t.root, FileNameToUtf16("caf\xe9\xff.bin"), 4, 4096);
  t.File(t.root, u"x", 5, 4096);
  t.File(t.root, u"X", 6, 4096);  // same name but for case: both live on Linux
  t.File(t.root, u"\"", 7, 4096);
  t.File(t.root, u"trailing.", 8, 4096);
}

TEST(ExportImportRoundTrip, DriveTreeGivesIdenticalBytes) {
  RecordTree t(u"C:", 45000.5);
  BuildDrive(t);
  t.Finish();
  TempDir dir;
  std::string first = Export({t.root}, dir / "first.csv");
  EXPECT_EQ(ImportAndExport(dir / "first.csv", dir / "second.csv"), first);
}

TEST(ExportImportRoundTrip, AwkwardLinuxNamesSurviveCsvAndTsv) {
  for (const char* name : {"first.csv", "first.tsv"}) {
    RecordTree t(u"/", 45000.5);
    BuildAwkwardLinux(t);
    t.Finish();
    TempDir dir;
    std::string first = Export({t.root}, dir / name);
    std::string again = std::string("second") + (name + 5);
    EXPECT_EQ(ImportAndExport(dir / name, dir / again), first) << name;
  }
}

// Names equal but for case, as terminfo/L and terminfo/l, keep one order through export,
// import and export again. With this many siblings the sort is not stable, and without a
// total name order such pairs swapped on every pass.
TEST(ExportImportRoundTrip, NamesDifferingOnlyInCaseKeepOneOrder) {
  RecordTree t(u"/", 45000.5);
  PMFT_RECORD terminfo = t.Folder(t.root, u"terminfo");
  const std::u16string lower = u"123456789abcdefghijklm";
  const std::u16string upper = u"AELMNPQX";
  // Upper case after lower case for some letters, before it for others.
  for (char16_t c : upper.substr(0, 4)) t.File(t.Folder(terminfo, std::u16string(1, c)), u"t", 1);
  for (char16_t c : lower) t.File(t.Folder(terminfo, std::u16string(1, c)), u"t", 2);
  for (char16_t c : upper.substr(4)) t.File(t.Folder(terminfo, std::u16string(1, c)), u"t", 3);
  t.Finish();
  TempDir dir;
  std::string first = Export({t.root}, dir / "first.csv");
  EXPECT_LT(first.find("terminfo/L/"), first.find("terminfo/l/"));
  std::string second = ImportAndExport(dir / "first.csv", dir / "second.csv");
  EXPECT_EQ(second, first);
  EXPECT_EQ(ImportAndExport(dir / "second.csv", dir / "third.csv"), first);
}

}  // namespace
}  // namespace quarvel
