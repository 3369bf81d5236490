/*
 * Tests the file-type view. ExtensionKey makes a lower-cased extension key from a name.
 * BuildExtensionStats totals size, allocation and count per key over scanned files, with an
 * optional row filter, and ranks the keys for a top-twelve list. MakeFileTypeRows adds each row's
 * share of a given total. SortFileTypeRows, HeadlessFileTypeSort and FileTypeHeaderClickSort order
 * the rows by column or header click.
 */
#include "core/views/file_types.h"

#include <gtest/gtest.h>

#include "support/record_tree.h"

namespace quarvel {
namespace {

using testing::RecordTree;

TEST(FileTypes, ExtensionKeys) {
  struct Case {
    std::u16string name;
    std::u16string key;
  } cases[] = {
      {u"a.JPG", u".jpg"},
      {u"b.jpg", u".jpg"},
      {u"README", u""},
      {u"archive.tar.GZ", u".gz"},
      {u"x.abcdefghijklmn", u".abcdefghijklmn"},  // 15 units with the dot
      {u"x.abcdefghijklmno", u""},                // 16: no extension
      {u".bashrc", u".bashrc"},
      {u"trailing.", u"."},
      {u"\u00c9T\u00c9.\u00c9T\u00c9", u".\u00e9t\u00e9"},
  };
  // The key keeps the dot and lower-cases the text, including accented letters. Keys stop at 15
  // units; a longer tail gives no extension. A name starting with a dot counts entirely as
  // extension.
  for (const Case& c : cases) {
    EXPECT_EQ(ExtensionKey(c.name), c.key);
  }
}

TEST(FileTypes, TotalsPerExtensionAndTopTwelve) {
  RecordTree t(u"C:");
  PMFT_RECORD d = t.Folder(t.root, u"d");
  t.File(d, u"a.JPG", 1000, 4096);
  t.File(t.root, u"b.jpg", 500, 4096);
  PMFT_RECORD link = t.File(t.root, u"c.jpg", 500, 4096);
  // c.jpg still adds its 500 bytes and counts as a file. So .jpg totals 2000 bytes over three
  // files but only two allocations of 4096.
  link->DoNotCountFlag = true;
  t.File(t.root, u"README", 10, 4096);
  // Its 16-unit extension gives no key, so it joins README in the empty-key row: 10 + 5 = 15
  // bytes.
  t.File(t.root, u"x.abcdefghijklmnop", 5, 0);
  // hidden.txt is filtered, so .txt holds only n.txt.
  t.File(t.root, u"hidden.txt", 99999, 0)->Filtered = true;
  t.File(t.root, u"n.txt", 2000, 4096);
  PMFT_RECORD removed = t.File(t.root, u"disc.iso", 50000, 53248);
  t.Finish();
  removed->Deleted = true;  // removed after the scan: no ".iso" row

  ExtensionStats stats = BuildExtensionStats({&t.files});
  // .jpg and .txt both total 2000 bytes; the empty key with 15 comes last.
  ASSERT_EQ(stats.ExtSizes.size(), 3u);
  EXPECT_EQ(stats.ExtSizes[0].Extension, u".jpg");
  EXPECT_EQ(stats.ExtSizes[0].Totals.Size, 2000u);
  EXPECT_EQ(stats.ExtSizes[0].Totals.Alloc, 8192u);  // the hard link's allocation not counted
  EXPECT_EQ(stats.ExtSizes[0].Totals.Count, 3);
  EXPECT_EQ(stats.ExtSizes[1].Extension, u".txt");  // equal sizes: by extension
  EXPECT_EQ(stats.ExtSizes[1].Totals.Count, 1);
  EXPECT_EQ(stats.ExtSizes[2].Extension, u"");
  EXPECT_EQ(stats.ExtSizes[2].Totals.Size, 15u);
  EXPECT_EQ(stats.ExtSizes[2].Totals.Count, 2);
  // The twelve slots list the three real keys in rank order and fill the rest with "*".
  ASSERT_EQ(stats.ExtSizesTop12.size(), 12u);
  EXPECT_EQ(stats.ExtSizesTop12[0], u".jpg");
  EXPECT_EQ(stats.ExtSizesTop12[2], u"");
  EXPECT_EQ(stats.ExtSizesTop12[3], u"*");
  EXPECT_EQ(stats.ExtSizesTop12[11], u"*");

  // The command line's filter: only what passes the include and not the exclude filter.
  RecordRowFilter filter(u"*.jpg", u"c.*", false);
  // a.JPG and b.jpg pass *.jpg, while c.jpg is removed by c.*, leaving a count of 2.
  ExtensionStats filtered = BuildExtensionStats({&t.files}, &filter);
  ASSERT_EQ(filtered.ExtSizes.size(), 1u);
  EXPECT_EQ(filtered.ExtSizes[0].Totals.Count, 2);
}

TEST(FileTypes, RowsPercentDescriptionsAndSorting) {
  ExtensionStats stats;
  stats.ExtSizes = {{u".zip", {300, 100, 1}}, {u".b", {200, 400, 5}}, {u"", {200, 200, 2}}};
  // Two sources: the share is of the first one's total only, so it can exceed 100.
  std::vector<TExtNodeData> rows = MakeFileTypeRows(stats, 250);
  // A share of 300 in a total of 250 gives 120. A total of 0 gives 0 instead of dividing.
  EXPECT_FLOAT_EQ(rows[0].Percent, 120.0f);
  EXPECT_FLOAT_EQ(MakeFileTypeRows(stats, 0)[0].Percent, 0.0f);

  FileTypeDescriber describer = [](std::u16string_view ext) -> std::string {
    return ext == u".zip" ? "Archive" : "";
  };
  auto order = [&](FileTypeSort sort) {
    SortFileTypeRows(rows, sort, describer);
    std::u16string joined;
    for (const auto& r : rows) joined += (r.Extension.empty() ? u"-" : r.Extension) + u" ";
    return joined;
  };
  // Descending is the exact reverse of ascending, ties included: .b and the empty key both have
  // 200 and are ordered by extension.
  EXPECT_EQ(order({kFtColSize, true}), u".zip .b - ");
  EXPECT_EQ(order({kFtColSize, false}), u"- .b .zip ");
  // Allocation (400, 200, 100) and file count (5, 2, 1) give the same order.
  EXPECT_EQ(order({kFtColAllocated, true}), u".b - .zip ");
  EXPECT_EQ(order({kFtColFiles, true}), u".b - .zip ");
  EXPECT_EQ(order({kFtColExtension, false}), u"- .b .zip ");
  // Descriptions: ".b" has none and sorts by its extension; "" is "(无扩展名)        ".
  EXPECT_EQ(order({kFtColFileType, false}), u"- .b .zip ");
  EXPECT_EQ(rows[0].Description, "(无扩展名)        ");
  EXPECT_EQ(rows[2].Description, "Archive");
  EXPECT_EQ(order({kFtColFileType, true}), u".zip .b - ");

  // Headless code 1 sorts by size descending, 2 by allocation descending, and 0 by extension
  // ascending.
  EXPECT_EQ(HeadlessFileTypeSort(1), (FileTypeSort{kFtColSize, true}));
  EXPECT_EQ(HeadlessFileTypeSort(2), (FileTypeSort{kFtColAllocated, true}));
  EXPECT_EQ(HeadlessFileTypeSort(0), (FileTypeSort{kFtColExtension, false}));
  // Clicking the swatch column leaves the sort unchanged.
  EXPECT_EQ(FileTypeHeaderClickSort({}, kFtColSwatch), FileTypeSort{});
  EXPECT_EQ(FileTypeHeaderClickSort({}, kFtColFileType), (FileTypeSort{kFtColFileType, false}));
  EXPECT_EQ(FileTypeHeaderClickSort({kFtColFiles, true}, kFtColFiles),
            (FileTypeSort{kFtColFiles, false}));
}

}  // namespace
}  // namespace quarvel
