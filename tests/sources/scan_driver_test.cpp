/*
 * Tests how the scan driver combines per-source progress, classifies a target path into a source
 * kind, and scans several sources in one run. Most tests build a tree of files under the temp
 * directory, fill each ScanSource with ClassifyTarget, then call ScanDriver::Run. They then
 * inspect the driver's sources(), errors() and disk_sizes(). Where ordering or export matters, the
 * loaded records go into a FolderTreeModel: Load comes first, then SetSort, then ExportFolderTree
 * or the child lookups.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/export/file_list_export.h"
#include "core/platform/fs_names.h"
#include "core/sources/fill_disk_size_info.h"
#include "core/sources/scan_driver.h"
#include "core/views/folder_tree_model.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

TEST(ScanDriver, CombinedProgress) {
  // The first three values of each SourceProgress are percent, files and dirs; the fourth is a
  // record count, and zero marks a non-NTFS source, as the cases show.
  struct Case {
    std::vector<SourceProgress> sources;
    int percent;
    int64_t files, dirs;
  };
  // Worked case: three NTFS sources with 10 records each weigh a third apiece, so each gives
  // 100*10/30 = 33.3, rounded to 33, for a total of 99. The last case averages (50+0)/2 = 25, and
  // an empty list gives 0.
  const Case cases[] = {
      {{}, 0, 0, 0},
      // Folder sources: plain average of the percentages.
      {{{50, 10, 2, 0}, {100, 5, 1, 0}}, 75, 15, 3},
      {{{33, 1, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, 11, 1, 1},
      // NTFS sources: weighted by their record counts, rounded per source.
      // 12.5 rounds half to even (12), 75 stays: 87.
      {{{50, 100, 10, 1000}, {100, 50, 5, 3000}}, 87, 150, 15},
      {{{100, 1, 1, 10}, {100, 1, 1, 10}, {100, 1, 1, 10}}, 99, 3, 3},
      {{{100, 0, 0, 1}, {100, 0, 0, 1}}, 100, 0, 0},
      // One non-NTFS source switches to the average.
      {{{50, 0, 0, 1000}, {0, 0, 0, 0}}, 25, 0, 0},
  };
  for (const Case& c : cases) {
    ScanProgress p = CombineScanProgress(c.sources);
    EXPECT_EQ(p.percent, c.percent);
    EXPECT_EQ(p.numfiles, c.files);
    EXPECT_EQ(p.numdirs, c.dirs);
  }
}

TEST(ScanDriver, TargetClassification) {
  // The pid suffix keeps concurrent runs of the test from sharing a directory.
  fs::path dir = fs::temp_directory_path() / ("quarvel_classify_" + std::to_string(::getpid()));
  fs::create_directories(dir / "sub");
  // Only the extension is compared, regardless of case: .MFT is a dump, and .csv and .TSV are file
  // lists. Any other existing file, d.raw here, counts as an NTFS volume.
  for (const char* name : {"a.MFT", "b.csv", "c.TSV", "d.raw"}) std::ofstream(dir / name) << "x";
  struct Case {
    std::string target;
    bool ok;
    SourceKind kind;
    std::string path;
  };
  // A "@2" suffix is accepted on a volume file and kept in path unchanged. A folder path is
  // normalised, so "sub/../sub" becomes "sub", while display always keeps the target as typed.
  const Case cases[] = {
      {(dir / "sub").string(), true, SourceKind::kFolder, (dir / "sub").string()},
      {(dir / "sub/../sub").string(), true, SourceKind::kFolder, (dir / "sub").string()},
      {(dir / "a.MFT").string(), true, SourceKind::kMftDump, (dir / "a.MFT").string()},
      {(dir / "b.csv").string(), true, SourceKind::kCsvFile, (dir / "b.csv").string()},
      {(dir / "c.TSV").string(), true, SourceKind::kCsvFile, (dir / "c.TSV").string()},
      {(dir / "d.raw").string(), true, SourceKind::kNtfsVolume, (dir / "d.raw").string()},
      {(dir / "d.raw@2").string(), true, SourceKind::kNtfsVolume, (dir / "d.raw@2").string()},
      {(dir / "missing").string(), false, SourceKind::kFolder, ""},
      {"", false, SourceKind::kFolder, ""},
  };
  for (const Case& c : cases) {
    ScanSource source;
    std::string error;
    // A failed classification must still leave a non-empty error; the kind and path of a failed
    // source are not checked.
    ASSERT_EQ(ClassifyTarget(c.target, source, error), c.ok) << c.target;
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(source.kind, c.kind) << c.target;
    EXPECT_EQ(source.path, c.path);
    EXPECT_EQ(source.display, c.target);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quarvel

namespace quarvel {
namespace {

// Reads the whole file byte for byte without newline translation.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The window's "select multiple" path: two folders scanned in parallel, combined totals,
// one export file per root.
TEST(ScanDriver, TwoFoldersScanAndExportOneFilePerRoot) {
  fs::path dir = fs::temp_directory_path() / ("quarvel_multi_" + std::to_string(::getpid()));
  // Clears leftovers from an earlier run with the same pid, so the totals below count only the
  // files made here.
  fs::remove_all(dir);
  fs::create_directories(dir / "one/sub");
  fs::create_directories(dir / "two");
  // File sizes of 300, 20 and 5 bytes give 325 over both roots and 25 for the second root.
  std::ofstream(dir / "one/sub/a.txt") << std::string(300, 'a');
  std::ofstream(dir / "two/b.txt") << std::string(20, 'b');
  std::ofstream(dir / "two/c.txt") << std::string(5, 'c');

  std::vector<ScanSource> sources(2);
  std::string error;
  ASSERT_TRUE(ClassifyTarget((dir / "one").string(), sources[0], error)) << error;
  ASSERT_TRUE(ClassifyTarget((dir / "two").string(), sources[1], error)) << error;
  ScanDriver driver;
  std::vector<int> percents;
  // The callback records each combined percent reported during the run; the last one must reach
  // 100.
  driver.Run(sources, ScanOptions{}, [&](const ScanProgress& p) { percents.push_back(p.percent); });
  ASSERT_TRUE(driver.errors().empty()) << driver.errors().front();
  ASSERT_EQ(driver.sources().size(), 2u);
  EXPECT_EQ(driver.rootmftmulti().SubFoldersTotSize(), 325u);
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.back(), 100);
  // The disk figures split what is free as df does: available, and kept for root.
  const TDiskSizeInfo now = FillDiskSizeInfo((dir / "one").string());
  ASSERT_EQ(driver.disk_sizes().size(), 2u);
  // Only the total and reserved figures of the first source are compared with a fresh reading of
  // the same file system.
  EXPECT_EQ(driver.disk_sizes()[0].totalspace, now.totalspace);
  EXPECT_EQ(driver.disk_sizes()[0].reservedspace, now.reservedspace);

  // Name order runs across both sources: the second root numbers after the first tree.
  const TMFT_RECORD* root1 = driver.sources()[0]->MFTRoot;
  const TMFT_RECORD* root2 = driver.sources()[1]->MFTRoot;
  EXPECT_EQ(root1->SortNameIndex, 1);
  EXPECT_EQ(root2->SortNameIndex, 4);  // one, sub, a.txt come first

  std::vector<TNTFS_FILES*> loaded = {driver.sources()[0].get(), driver.sources()[1].get()};
  FolderTreeModel model;
  ASSERT_TRUE(model.Load(loaded, &error)) << error;
  model.SetSort(HeadlessTreeOrderFor(false, 0).order);
  std::vector<std::string> written;
  FileListExportOptions options;
  options.command_line = true;
  // Exporting to x.csv with two roots writes one file per root: x.csv for the first and x_1.csv
  // for the second, listed in written in that order.
  ASSERT_TRUE(ExportFolderTree(model, (dir / "x.csv").string(), options, &error, &written))
      << error;
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[1], (dir / "x_1.csv").string());
  std::string first = ReadAll(dir / "x.csv");
  std::string second = ReadAll(dir / "x_1.csv");
  // Each row holds the quoted path followed by the size. A root row ends with a slash, and a
  // folder's size is the sum of its files.
  EXPECT_NE(first.find("\"" + (dir / "one/").string() + "\",300,"), std::string::npos) << first;
  EXPECT_NE(first.find("one/sub/a.txt\",300,"), std::string::npos) << first;
  // The first file holds no row from the second root.
  EXPECT_EQ(first.find("two"), std::string::npos);
  EXPECT_NE(second.find("\"" + (dir / "two/").string() + "\",25,"), std::string::npos) << second;
  EXPECT_NE(second.find("two/b.txt\",20,"), std::string::npos);
  fs::remove_all(dir);
}

// A source that cannot be opened is reported with its path and removed; the others stay.
TEST(ScanDriver, FailedSourceIsReportedAndRemoved) {
  fs::path dir = fs::temp_directory_path() / ("quarvel_fail_" + std::to_string(::getpid()));
  fs::create_directories(dir / "ok");
  // A 4096-byte file of 'x' classifies as an NTFS volume by its name but holds no volume data, so
  // Run fails on it alone.
  std::ofstream(dir / "bad.raw") << std::string(4096, 'x');
  std::vector<ScanSource> sources(2);
  std::string error;
  ASSERT_TRUE(ClassifyTarget((dir / "ok").string(), sources[0], error));
  ASSERT_TRUE(ClassifyTarget((dir / "bad.raw").string(), sources[1], error));
  ScanDriver driver;
  driver.Run(sources, ScanOptions{});
  ASSERT_EQ(driver.errors().size(), 1u);
  EXPECT_NE(driver.errors()[0].find("Could not get volume data for "), std::string::npos)
      << driver.errors()[0];
  // The error ends with the failing path in brackets. Its slot in sources() becomes null while the
  // other slots keep their indices.
  EXPECT_TRUE(driver.errors()[0].ends_with(" [" + (dir / "bad.raw").string() + "]"));
  EXPECT_NE(driver.sources()[0], nullptr);
  EXPECT_EQ(driver.sources()[1], nullptr);
  fs::remove_all(dir);
}

// Sets a file's or folder's modification time (seconds since 1970, UTC).
void SetModified(const fs::path& path, std::time_t seconds) {
  // Sets access and modification time to the same whole second. A failed call stops only this
  // helper, through ASSERT, not the calling test.
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

TDateTime DayNumber(std::time_t seconds) {
  // 25569 is the day number of 1970-01-01 in this day count. For example, 946684800 s is 10957
  // days, which gives 36526.
  return static_cast<double>(seconds) / 86400.0 + 25569.0;
}

const TMFT_RECORD* ChildNamed(const TMFT_RECORD* folder, std::u16string_view name) {
  // Searches direct children only, comparing UTF-16 names; returns nullptr when no child matches.
  for (const TMFT_RECORD* child : *folder->Children) {
    if (child->Name() == name) return child;
  }
  return nullptr;
}

// With the setting, every folder of a walked tree carries the newest modified date of the
// files below it; without it, its own. The date order of the folders follows.
TEST(ScanDriver, FoldersCarryTheNewestDateBelowThemWhenAsked) {
  constexpr std::time_t k2000 = 946684800;   // 2000-01-01 00:00 UTC
  constexpr std::time_t k2001 = 978307200;   // 2001-01-01 00:00 UTC
  constexpr std::time_t k2024 = 1714564800;  // 2024-05-01 12:00 UTC
  fs::path dir = fs::temp_directory_path() / ("quarvel_newest_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "tree/new/deep");
  fs::create_directories(dir / "tree/old");
  std::ofstream(dir / "tree/new/deep/b.txt") << "b";
  std::ofstream(dir / "tree/old/a.txt") << "a";
  SetModified(dir / "tree/new/deep/b.txt", k2024);
  SetModified(dir / "tree/old/a.txt", k2001);
  // Folder times are set after the files are written, because creating a file updates its parent
  // folder's time.
  for (const char* folder : {"tree/new/deep", "tree/new", "tree/old", "tree"}) {
    SetModified(dir / folder, k2000);
  }
  std::vector<ScanSource> sources(1);
  std::string error;
  ASSERT_TRUE(ClassifyTarget((dir / "tree").string(), sources[0], error)) << error;

  struct Case {
    bool setting;
    std::time_t root, new_folder, deep, old_folder;
    const char* first_by_date;
  };
  // With the setting, tree, new and deep take 2024 from b.txt and old takes 2001 from a.txt.
  // Without it, every folder keeps its own 2000.
  const Case cases[] = {
      {true, k2024, k2024, k2024, k2001, "new"},
      {false, k2000, k2000, k2000, k2000, "old"},  // equal dates: reversed name order
  };
  for (const Case& c : cases) {
    ScanOptions options;
    options.show_max_modified_date = c.setting;
    // A fresh driver scans the same sources for each case, so no result carries over between
    // settings.
    ScanDriver driver;
    driver.Run(sources, options);
    ASSERT_TRUE(driver.errors().empty()) << driver.errors().front();
    const TMFT_RECORD* root = driver.sources()[0]->MFTRoot;
    const TMFT_RECORD* new_folder = ChildNamed(root, u"new");
    const TMFT_RECORD* old_folder = ChildNamed(root, u"old");
    ASSERT_TRUE(new_folder != nullptr && old_folder != nullptr);
    const TMFT_RECORD* deep = ChildNamed(new_folder, u"deep");
    ASSERT_NE(deep, nullptr);
    EXPECT_DOUBLE_EQ(root->ModifiedDate, DayNumber(c.root)) << c.setting;
    EXPECT_DOUBLE_EQ(new_folder->ModifiedDate, DayNumber(c.new_folder)) << c.setting;
    EXPECT_DOUBLE_EQ(deep->ModifiedDate, DayNumber(c.deep)) << c.setting;
    EXPECT_DOUBLE_EQ(old_folder->ModifiedDate, DayNumber(c.old_folder)) << c.setting;

    // /sortby=3: newest first.
    FolderTreeModel model;
    ASSERT_TRUE(model.Load({driver.sources()[0].get()}, &error)) << error;
    // Newest first puts new (2024) before old (2001). When both dates are 2000, the reversed name
    // order puts old first.
    model.SetSort(HeadlessTreeOrderFor(true, 3).order);
    // The root has exactly the two folders new and old.
    ASSERT_EQ(model.ChildCount(model.TopLevel(0)), 2u);
    EXPECT_EQ(model.Data(model.Child(model.TopLevel(0), 0)).Record->Name(),
              FileNameToUtf16(c.first_by_date))
        << c.setting;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quarvel
