#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/sources/scan_driver.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

TEST(ScanDriver, CombinedProgress) {
  struct Case {
    std::vector<SourceProgress> sources;
    int percent;
    int64_t files, dirs;
  };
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
  fs::path dir = fs::temp_directory_path() / ("quarvel_classify_" + std::to_string(::getpid()));
  fs::create_directories(dir / "sub");
  for (const char* name : {"a.MFT", "b.csv", "c.TSV", "d.raw"}) std::ofstream(dir / name) << "x";
  struct Case {
    std::string target;
    bool ok;
    SourceKind kind;
    std::string path;
  };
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
