/*
 * Tests the file-type export. ExtensionStats built from a small tree are written headless in three
 * sort orders and compared with golden files. A second test checks the fields of ExportFileTypes
 * row by row, the header-only output of an empty table, and the failure when the output path lies
 * under a regular file.
 */
#include "core/export/file_types_export.h"

#include <gtest/gtest.h>

#include "export/export_test_util.h"
#include "support/record_tree.h"

namespace quarvel {
namespace {

using testing::ExpectGolden;
using testing::ReadBytes;
using testing::RecordTree;
using testing::TempDir;

// Only .jpg and .txt get a type text. Every other extension gets an empty one.
const FileTypeDescriber kDescriber = [](std::u16string_view ext) -> std::string {
  if (ext == u".jpg") return "JPEG image";
  if (ext == u".txt") return "plain text document";
  return "";
};

TEST(FileTypesExport, GoldenFromATreeSortedHeadless) {
  RecordTree t(u"/");
  PMFT_RECORD pics = t.Folder(t.root, u"pics");
  t.File(pics, u"a.JPG", 1048576, 1052672);
  t.File(pics, u"b.jpg", 1000, 4096);
  t.File(t.root, u"notes.txt", 3000, 4096);
  t.File(t.root, u"Makefile", 700, 4096);
  t.File(t.root, u"odd.\"q\"", 5, 0);  // a Linux name whose extension holds quotes
  t.Finish();
  ExtensionStats stats = BuildExtensionStats({&t.files});
  TempDir dir;
  std::string error;
  for (int sortby : {1, 2, 0}) {
    std::string name = "types_sortby" + std::to_string(sortby) + ".csv";
    ASSERT_TRUE(ExportFileTypesHeadless(stats, t.root->SubFoldersTotSize(), sortby, kDescriber,
                                        dir / ("out/" + name), &error))
        << error;
    ExpectGolden(ReadBytes(dir / ("out/" + name)), name);
  }
}

TEST(FileTypesExport, FieldsOfOneRowAndAnEmptyTable) {
  TExtNodeData row;
  row.Extension = u".jpg";
  row.TotalSize = 1048576;
  row.TotalAlloc = 1052672;
  row.FileCount = 17;
  // Percentages are written with three decimals: 12.345 here, and 100/3 as 33.333.
  row.Percent = 12.345f;
  TExtNodeData third;
  third.Extension = u"";
  third.Percent = static_cast<float>(100.0 / 3.0);
  TempDir dir;
  std::string error;
  // With no describer the type cell is empty, while the empty extension still gets its own label.
  ASSERT_TRUE(ExportFileTypes({row, third}, nullptr, dir / "t.csv", &error)) << error;
  EXPECT_EQ(ReadBytes(dir / "t.csv"),
            "\xEF\xBB\xBF扩展名,文件类型,百分比,大小  ,分配       ,文件\r\n"
            "\".jpg\",\"\",12.345,1048576,1052672,17\r\n"
            "\"\",\"(无扩展名)        \",33.333,0,0,0\r\n");

  ASSERT_TRUE(ExportFileTypes({}, kDescriber, dir / "empty.csv", &error));
  EXPECT_EQ(ReadBytes(dir / "empty.csv"),
            "\xEF\xBB\xBF扩展名,文件类型,百分比,大小  ,分配       ,文件\r\n");

  // "empty.csv" is now a regular file, so no folder can be made under it.
  EXPECT_FALSE(ExportFileTypes({row}, kDescriber, dir / "empty.csv/x.csv", &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace quarvel
