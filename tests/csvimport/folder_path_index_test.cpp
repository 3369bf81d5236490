// The folder index of the file list import answers as a map keyed by the whole path would:
// a folder is found by the path it was added under and by no other, also when the names of
// its records do not spell that path.
#include "core/csvimport/folder_path_index.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "core/model/name_fold.h"
#include "core/model/ntfs_files.h"

namespace quarvel {
namespace {

class FolderPathIndexTest : public ::testing::Test {
 protected:
  FolderPathIndexTest() { InitNameFoldTable("/nonexistent"); }

  // A folder record named `name` below parent, added to the index under path.
  PMFT_RECORD Add(PMFT_RECORD parent, std::u16string_view name, std::u16string_view path,
                  char16_t separator) {
    PMFT_RECORD r = files.NewRecord();
    r->FileRecFlags = kRecordIsDirectory;
    r->ParentMFTRec = parent;
    files.SetRecordName(*r, name);
    files.AddToFileList(r);
    index.Add(path, separator, {r, false});
    return r;
  }
  PMFT_RECORD Find(std::u16string_view path, char16_t separator) {
    auto* found = index.Find(path, separator);
    return found ? found->record : nullptr;
  }

  TNTFS_FILES files;
  FolderPathIndex index;
};

TEST_F(FolderPathIndexTest, FindsEachFolderByItsOwnPathOnly) {
  PMFT_RECORD drive = Add(nullptr, u"C:", u"C:", u'\\');
  PMFT_RECORD data = Add(drive, u"Data", u"C:\\Data", u'\\');
  PMFT_RECORD server = Add(nullptr, u"\\\\srv", u"\\\\srv", u'\\');
  PMFT_RECORD share = Add(server, u"Share", u"\\\\srv\\Share", u'\\');
  PMFT_RECORD root = Add(nullptr, u"/", u"/", u'/');
  PMFT_RECORD home = Add(root, u"home", u"/home", u'/');
  PMFT_RECORD upper_home = Add(root, u"Home", u"/Home", u'/');
  // A name cut at the name limit: the records spell "C:\Data\abc", the list wrote more.
  PMFT_RECORD cut = Add(data, u"abc", u"C:\\Data\\abcdef", u'\\');
  // An empty path component: the folder is named by its whole path.
  PMFT_RECORD empty = Add(data, u"C:\\Data\\", u"C:\\Data\\", u'\\');

  struct Case {
    const char16_t* path;
    char16_t separator;
    PMFT_RECORD expected;
  };
  const Case cases[] = {
      {u"C:", u'\\', drive},
      {u"C:\\Data", u'\\', data},
      {u"c:\\DATA", u'\\', data},  // Windows paths match whatever their case
      {u"\\\\srv\\Share", u'\\', share},
      {u"\\\\SRV", u'\\', server},
      {u"/", u'/', root},
      {u"/home", u'/', home},
      {u"/Home", u'/', upper_home},  // Linux paths keep their case
      {u"/HOME", u'/', nullptr},
      {u"//home", u'/', nullptr},
      {u"C:\\Data\\abcdef", u'\\', cut},
      {u"C:\\Data\\ABCDEF", u'\\', cut},
      {u"C:\\Data\\abc", u'\\', nullptr},  // what its records spell: another path
      {u"C:\\Data\\", u'\\', empty},
      {u"C:\\Data\\C:\\Data\\", u'\\', nullptr},
      {u"C:\\Other", u'\\', nullptr},
      {u"C:/Data", u'/', nullptr},
      {u"", u'\\', nullptr},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(Find(cases[i].path, cases[i].separator), cases[i].expected) << "case " << i;
  }
}

TEST_F(FolderPathIndexTest, TheFirstFolderOfAPathStaysAndMarksCanChange) {
  PMFT_RECORD root = Add(nullptr, u"/", u"/", u'/');
  PMFT_RECORD first = Add(root, u"a", u"/a", u'/');
  Add(root, u"a", u"/a", u'/');
  EXPECT_EQ(Find(u"/a", u'/'), first);

  PMFT_RECORD later = files.NewRecord();
  later->ParentMFTRec = root;
  files.SetRecordName(*later, u"b");
  files.AddToFileList(later);
  index.Add(u"/b", u'/', {later, true});
  ASSERT_NE(index.Find(u"/b", u'/'), nullptr);
  EXPECT_TRUE(index.Find(u"/b", u'/')->on_demand);
  index.Find(u"/b", u'/')->on_demand = false;
  EXPECT_FALSE(index.Find(u"/b", u'/')->on_demand);
}

TEST_F(FolderPathIndexTest, ManyFoldersAcrossGrowth) {
  PMFT_RECORD root = Add(nullptr, u"D:", u"D:", u'\\');
  std::vector<PMFT_RECORD> added;
  for (int i = 0; i < 5000; ++i) {
    const std::u16string name = u"f" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                                std::u16string(i / 26 + 1, u'x');
    added.push_back(Add(root, name, u"D:\\" + name, u'\\'));
  }
  for (int i = 0; i < 5000; ++i) {
    std::u16string path = u"d:\\" + std::u16string(added[static_cast<size_t>(i)]->Name());
    ASSERT_EQ(Find(path, u'\\'), added[static_cast<size_t>(i)]) << i;
  }
}

}  // namespace
}  // namespace quarvel
