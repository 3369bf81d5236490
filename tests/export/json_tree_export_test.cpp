/*
 * Tests the JSON tree export in ncdu's layout. One tree with hard links, unread, unreached,
 * reparse-point and zero-size entries is written, and everything after the metadata object is
 * compared exactly. AppendJsonName is checked case by case for escapes and raw bytes.
 * ExportJsonSources writes each root to its own numbered file and fails on a folder path.
 */
#include "core/export/json_tree_export.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/platform/date_time.h"
#include "core/platform/fs_names.h"
#include "export/export_test_util.h"
#include "support/record_tree.h"

namespace quarvel {
namespace {

using testing::ReadBytes;
using testing::RecordTree;
using testing::TempDir;

// 2023-11-14 22:13:20 UTC, with a fraction of a second as a walk reads it.
const TDateTime kWhen = DateTimeFromUnix(1700000000, 999'000'000);

TEST(JsonTreeExport, WritesTheTreeInTheNcduLayout) {
  RecordTree tree(u"/data", kWhen);
  PMFT_RECORD sub = tree.Folder(tree.root, u"sub", kWhen);
  PMFT_RECORD first = tree.File(sub, u"big", 10000, 12288, kWhen);
  // link and big are joined by the two Links.Add calls below. Both rows get dev 34359738369
  // (0x800000001), ino 42, hlnkc and nlink 2. link's date of 0 gives it no mtime.
  PMFT_RECORD second = tree.File(tree.root, u"link", 10000, 12288, 0);
  second->DoNotCountFlag = true;
  // With DoNotCountFlag and no Links entry, only asize is written and no dsize.
  PMFT_RECORD copy = tree.File(tree.root, u"csv-copy", 7, 4096, 0);
  copy->DoNotCountFlag = true;  // another name whose inode is unknown: no second allocation
  PMFT_RECORD locked = tree.Folder(tree.root, u"locked", 0);
  // Both the unread folder and the unreached folder come out as read_error.
  tree.files.Marks.MarkUnread(*locked, "Permission denied");
  PMFT_RECORD gone = tree.Folder(tree.root, u"later", 0);
  tree.files.Marks.MarkUnreached(*gone);
  PMFT_RECORD mount = tree.Folder(tree.root, u"mnt", 0);
  // A reparse-point folder is written as excluded "otherfs". The reparse-point file below it gets
  // notreg.
  mount->DOSAttrib |= FILE_ATTRIBUTE_REPARSE_POINT;
  tree.File(tree.root, u"sym", 5, 0, 0, FILE_ATTRIBUTE_REPARSE_POINT);
  tree.File(tree.root, u"empty", 0, 0, DateTimeFromUnix(-5));  // before 1970: no mtime
  tree.Finish();
  // The links are added after Finish, and the export reads them from tree.files.Links.
  tree.files.Links.Add(second, {0x800000001ull, 42, 2});
  tree.files.Links.Add(first, {0x800000001ull, 42, 2});

  TempDir dir;
  std::string error;
  // 1234 becomes the metadata's "timestamp", checked at the end.
  ASSERT_TRUE(ExportJsonTree(*tree.root, tree.files.Links, dir / "x.json", 1234, &error)) << error;
  const std::string out = ReadBytes(dir / "x.json");
  // The progver value is not compared. Only what follows the metadata is matched exactly.
  const std::string head = "[1,2,{\"progname\":\"quarvel\",\"progver\":\"";
  EXPECT_EQ(out.substr(0, head.size()), head);
  const size_t meta_end = out.find("},\n");
  ASSERT_NE(meta_end, std::string::npos);
  // Items in the name order of the tree's Children lists.
  EXPECT_EQ(out.substr(meta_end),
            "},\n"
            "[{\"name\":\"/data\",\"mtime\":1700000000},\n"
            "{\"name\":\"csv-copy\",\"asize\":7},\n"
            "{\"name\":\"empty\"},\n"
            "[{\"name\":\"later\",\"read_error\":true}],\n"
            "{\"name\":\"link\",\"asize\":10000,\"dsize\":12288,\"dev\":34359738369,\"ino\":42,"
            "\"hlnkc\":true,\"nlink\":2},\n"
            "[{\"name\":\"locked\",\"read_error\":true}],\n"
            "[{\"name\":\"mnt\",\"excluded\":\"otherfs\"}],\n"
            "[{\"name\":\"sub\",\"mtime\":1700000000},\n"
            "{\"name\":\"big\",\"asize\":10000,\"dsize\":12288,\"dev\":34359738369,\"ino\":42,"
            "\"hlnkc\":true,\"nlink\":2,\"mtime\":1700000000}],\n"
            "{\"name\":\"sym\",\"asize\":5,\"notreg\":true}]]\n");
  EXPECT_NE(out.find("\"timestamp\":1234},"), std::string::npos);
}

TEST(JsonTreeExport, NamesAreTheFileSystemsBytesEscapedLikeNcdu) {
  struct Case {
    std::u16string name;
    std::string json;
  };
  const std::vector<Case> cases = {
      {u"plain.txt", "\"plain.txt\""},
      {u"q\"b\\s/", "\"q\\\"b\\\\s/\""},
      {u"\x01\x1f\x7f\n", "\"\\u0001\\u001f\\u007f\\u000a\""},
      {u"\u00e9\u20ac", "\"\xc3\xa9\xe2\x82\xac\""},
      {u"\U0001F600", "\"\xf0\x9f\x98\x80\""},
      // Bytes that are not UTF-8, kept as placeholders, go out as those bytes.
      {FileNameToUtf16("bad\xff\xfe\xc3"), "\"bad\xff\xfe\xc3\""},
      // Lone surrogates of NTFS names cannot be bytes: \u escapes.
      {std::u16string(1, char16_t(0xD800)) + u"x" + std::u16string(1, char16_t(0xDFFF)),
       "\"\\ud800x\\udfff\""},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendJsonName(c.name, out);
    EXPECT_EQ(out, c.json) << c.json;
  }
}

TEST(JsonTreeExport, EachRootGoesToItsOwnFile) {
  RecordTree first(u"/one");
  first.File(first.root, u"a", 1, 4096);
  first.Finish();
  RecordTree second(u"/two");
  second.File(second.root, u"b", 2, 4096);
  second.Finish();

  TempDir dir;
  std::string error;
  std::vector<std::string> written;
  ASSERT_TRUE(
      ExportJsonSources({&first.files, &second.files}, dir / "scan.json", 0, &error, &written))
      << error;
  // The second root's file gets the _1 suffix before the extension.
  EXPECT_EQ(written, (std::vector<std::string>{dir / "scan.json", dir / "scan_1.json"}));
  EXPECT_NE(ReadBytes(dir / "scan.json").find("\"/one\""), std::string::npos);
  EXPECT_NE(ReadBytes(dir / "scan_1.json").find("\"/two\""), std::string::npos);

  // The output path is an existing folder, so the export must fail with an error text.
  EXPECT_FALSE(ExportJsonSources({&first.files}, dir.path(), 0, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace quarvel
