/*
 * Checks SourceInfo, which turns the selected scan source and the disk figures in ds into the
 * panel's texts. These are the drive label and description, total, used and free with percentages,
 * the window caption and the raw totals. Each case gives the entry kind and its list text, path,
 * current drive, figures already collected, and whether a scanned root exists with its allocated
 * size. fill_disk_size_info records every path it is asked for. translate wraps ids in T(...), so
 * the expected texts show which strings went through translation.
 */
#include "core/views/source_info.h"

#include <gtest/gtest.h>

#include "core/model/source_kinds.h"

namespace quarvel {
namespace {

TDiskSizeInfo Figures(std::string path, uint64_t total, uint64_t free, uint64_t used = 0,
                      uint64_t reserved = 0) {
  // The true flag marks the figures as known. The fields follow in the aggregate's order: path,
  // flag, total, free, used, reserved.
  return {std::move(path), true, total, free, used, reserved};
}

TDiskSizeInfo NoFigures(std::string path, uint64_t used = 0) {
  // The figures are marked unknown, and only a used size is kept, as for a file source.
  return {std::move(path), false, 0, 0, used};
}

TEST(SourceInfo, TextsPerKindAndFigures) {
  struct Case {
    const char* name;
    SourceEntryKind kind;
    std::string text;
    std::string path;
    std::string current_drive;
    std::vector<TDiskSizeInfo> ds;
    bool has_root;
    uint64_t root_alloc;
    SourceInfoTexts expected;
  };
  // Used is worked out from the figures, not from the scan. 4000 total less 1000 free gives 3000
  // (75.0%). The NTFS row gets 3000 - 1000 = 2000, not 1234. Reserved blocks are subtracted too:
  // 4000 - 1000 - 200 = 2800, with free at 25.0%. Two sources with figures add up to 4000 and
  // 2000, so used is 2000, not 300 + 200. When any source lacks figures, used falls back to the
  // root's allocated 500 and the totals read n/a.
  const Case cases[] = {
      {"drive before a scan: its figures are filled in",
       kSourceKindDrive,
       "[/] system (ext4)",
       "/",
       "",
       {},
       false,
       0,
       {"[/]", "system (ext4)", "4,000", "3,000", "(75.0%)", "1,000", "(25.0%)", "[/] - Quarvel",
        4000, 1000, 3000}},
      {"scanned NTFS drive: used follows total and free, not the scan",
       kSourceKindNtfsDrive,
       "[/mnt/win] Windows (ntfs)",
       "/mnt/win",
       "/mnt/win",
       {Figures("/mnt/win", 3000, 1000, 1234)},
       true,
       1234,
       {"[/mnt/win]", "Windows (ntfs)", "3,000", "2,000", "(66.7%)", "1,000", "(33.3%)",
        "[/mnt/win] - Quarvel", 3000, 1000, 2000}},
      {"unmounted device: no figures",
       kSourceKindNtfsDrive,
       "[/dev/sdg1] Backup (ntfs)",
       "/dev/sdg1",
       "",
       {},
       false,
       0,
       {"[/dev/sdg1]", "Backup (ntfs)", "T(n/a)", "0", "", "T(n/a)", "", "[/dev/sdg1] - Quarvel", 0,
        0, 0}},
      {"file system reporting no size: percentages not available",
       kSourceKindDrive,
       "[/proc2] x (y)",
       "/proc2",
       "",
       {Figures("/proc2", 0, 0)},
       false,
       0,
       {"[/proc2]", "x (y)", "0", "0", "T(n/a)", "0", "T(n/a)", "[/proc2] - Quarvel", 0, 0, 0}},
      {"blocks kept for root count as neither used nor free, as df shows them",
       kSourceKindDrive,
       "[/srv] data (ext4)",
       "/srv",
       "/srv",
       {Figures("/srv", 4000, 1000, 2500, 200)},
       true,
       2500,
       {"[/srv]", "data (ext4)", "4,000", "2,800", "(70.0%)", "1,000", "(25.0%)",
        "[/srv] - Quarvel", 4000, 1000, 2800}},
      {"chosen folder: the file system's figures under the folder's path",
       kSourceKindSelectFolder,
       "<T(选择文件夹)...>",
       "",
       "/home/ann",
       {Figures("/home/ann", 1000, 500, 42)},
       true,
       42,
       {"T(<文件夹>)", "/home/ann", "1,000", "500", "(50.0%)", "500", "(50.0%)",
        "[/home/ann] - Quarvel", 1000, 500, 500}},
      {"folder entry before a scan: nothing to show but the folder",
       kSourceKindUserFolder,
       "/srv",
       "/srv",
       "",
       {},
       false,
       0,
       {"T(<文件夹>)", "", "0", "0", "T(n/a)", "0", "T(n/a)", "Quarvel", 0, 0, 0}},
      {"MFT dump: only the size of its root",
       kSourceKindMftFile,
       "<T(MFT 文件)>",
       "",
       "/x/c.mft",
       {NoFigures("/x/c.mft")},
       true,
       5000,
       {"<T(MFT 文件)>", "/x/c.mft", "T(n/a)", "5,000", "", "T(n/a)", "", "[/x/c.mft] - Quarvel", 0,
        0, 5000}},
      {"CSV file before its root exists",
       kSourceKindCsvFile,
       "<T(CSV 文件)>",
       "",
       "/x/l.csv",
       {NoFigures("/x/l.csv")},
       false,
       0,
       {"<T(CSV 文件)>", "/x/l.csv", "T(n/a)", "0", "", "T(n/a)", "", "[/x/l.csv] - Quarvel", 0, 0,
        0}},
      {"several sources, one without figures: used is the scanned total",
       kSourceKindSelectMultiple,
       "<T(选择多个)...>",
       "",
       "",
       {Figures("/a", 1000, 100, 300), NoFigures("/b", 200)},
       true,
       500,
       {"<T(多个)>", "[/a] [/b] ", "T(n/a)", "500", "", "T(n/a)", "", "[/a] [/b] - Quarvel", 0, 0,
        500}},
      {"several sources with figures: totals add up",
       kSourceKindSelectMultiple,
       "<T(选择多个)...>",
       "",
       "",
       {Figures("/a", 1000, 100, 300), Figures("/b", 3000, 1900, 200)},
       true,
       500,
       {"<T(多个)>", "[/a] [/b] ", "4,000", "2,000", "(50.0%)", "2,000", "(50.0%)",
        "[/a] [/b] - Quarvel", 4000, 2000, 2000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SourceInfoInput input;
    input.has_selection = true;
    input.kind = c.kind;
    input.text = c.text;
    input.path = c.path;
    input.current_drive = c.current_drive;
    input.has_root = c.has_root;
    input.root_size_alloc = c.root_alloc;
    // With bytes as the unit, figures print as grouped byte counts with no unit name, such as
    // "4,000".
    input.format.unit = DisplayUnit::kBytes;
    input.format.decimals = 1;
    std::vector<std::string> filled;
    input.fill_disk_size_info = [&](const std::string& path) {
      filled.push_back(path);
      // Only "/" has figures here (4000 total, 1000 free). Any other path, such as the unmounted
      // device, gets none and shows n/a.
      return path == "/" ? Figures(path, 4000, 1000) : NoFigures(path);
    };
    input.translate = [](std::string_view id) { return "T(" + std::string(id) + ")"; };
    std::vector<TDiskSizeInfo> ds = c.ds;
    // ds is passed so that SourceInfo can store the figures it fetches. The check below requires
    // exactly one entry with the drive's path afterwards.
    const SourceInfoTexts out = SourceInfo(input, ds);
    const SourceInfoTexts& e = c.expected;
    EXPECT_EQ(out.drive, e.drive);
    EXPECT_EQ(out.drive_serial, e.drive_serial);
    EXPECT_EQ(out.total_space, e.total_space);
    EXPECT_EQ(out.space_used, e.space_used);
    EXPECT_EQ(out.space_used_percent, e.space_used_percent);
    EXPECT_EQ(out.space_free, e.space_free);
    EXPECT_EQ(out.space_free_percent, e.space_free_percent);
    EXPECT_EQ(out.caption, e.caption);
    EXPECT_EQ(out.total, e.total);
    EXPECT_EQ(out.free, e.free);
    EXPECT_EQ(out.used, e.used);
    // Only a drive entry without scan figures asks for them, and keeps them in ds.
    const bool asks = c.ds.empty() && c.text.starts_with("[");
    // The unmounted device row also asks. Because it gets NoFigures back, its texts read n/a.
    EXPECT_EQ(filled.size(), asks ? 1u : 0u);
    if (asks) {
      EXPECT_EQ(filled[0], c.path);
      ASSERT_EQ(ds.size(), 1u);
      EXPECT_EQ(ds[0].itempath, c.path);
    }
  }
}

TEST(SourceInfo, NoSelectionShowsOnlyTheProgramName) {
  // has_selection is not set here. The expected result is only the program name as the caption,
  // empty texts, and ds left with its single entry.
  SourceInfoInput input;
  input.kind = kSourceKindDrive;
  input.text = "[/] system (ext4)";
  std::vector<TDiskSizeInfo> ds = {Figures("/", 10, 5)};
  const SourceInfoTexts out = SourceInfo(input, ds);
  EXPECT_EQ(out.caption, "Quarvel");
  EXPECT_EQ(out.drive, "");
  EXPECT_EQ(out.total_space, "");
  EXPECT_EQ(ds.size(), 1u);
}

}  // namespace
}  // namespace quarvel
