#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/model/name_fold.h"
#include "core/model/ntfs_files.h"
#include "core/model/record_arena.h"

namespace quarvel {
namespace {

class RecordModelTest : public ::testing::Test {
 protected:
  void SetUp() override { InitNameFoldTable("/nonexistent"); }

  PMFT_RECORD Add(PMFT_RECORD parent, std::u16string_view name, bool folder, uint64_t recno) {
    PMFT_RECORD r = files.NewRecord();
    r->RecNo = recno;
    r->FileRecFlags = folder ? (kRecordInUse | kRecordIsDirectory) : kRecordInUse;
    r->ParentMFTRec = parent;
    r->ParentRec = parent ? parent->RecNo : 0;
    files.SetRecordName(*r, name);
    files.AddToFileList(r);
    if (folder) files.AddToDirList(r);
    return r;
  }

  TNTFS_FILES files;
};

TEST_F(RecordModelTest, RecordPathsFollowTheRootsPathStyle) {
  struct Case {
    std::u16string root;
    std::u16string expected_root, expected_dir, expected_file, expected_dir_trailing;
  };
  const Case cases[] = {
      {u"C:", u"C:\\", u"C:\\Data", u"C:\\Data\\a.txt", u"C:\\Data\\"},
      {u"D:\\Data", u"D:\\Data", u"D:\\Data\\Data", u"D:\\Data\\Data\\a.txt", u"D:\\Data\\Data\\"},
      {u"\\\\srv\\share", u"\\\\srv\\share", u"\\\\srv\\share\\Data",
       u"\\\\srv\\share\\Data\\a.txt", u"\\\\srv\\share\\Data\\"},
      {u"/home/ann", u"/home/ann", u"/home/ann/Data", u"/home/ann/Data/a.txt", u"/home/ann/Data/"},
      {u"/", u"/", u"/Data", u"/Data/a.txt", u"/Data/"},
      {u"Phone\\Card", u"Phone\\Card", u"Phone\\Card\\Data", u"Phone\\Card\\Data\\a.txt",
       u"Phone\\Card\\Data\\"},
  };
  for (const Case& c : cases) {
    files.ClearRecords();
    PMFT_RECORD root = Add(nullptr, c.root, true, 5);
    PMFT_RECORD dir = Add(root, u"Data", true, 30);
    PMFT_RECORD file = Add(dir, u"a.txt", false, 31);
    SCOPED_TRACE(std::string(c.root.begin(), c.root.end()));
    EXPECT_EQ(GetRecordPath(root), c.expected_root);
    EXPECT_EQ(GetRecordPath(dir), c.expected_dir);
    EXPECT_EQ(GetRecordPath(file), c.expected_file);
    EXPECT_EQ(GetRecordPath(dir, false, true), c.expected_dir_trailing);
    EXPECT_EQ(GetRecordPath(file, false, true), c.expected_file);
    EXPECT_EQ(GetRecordPath(file, true, false), c.expected_dir_trailing);
  }
}

TEST_F(RecordModelTest, FoldedNameComparison) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int sign;
  };
  const Case cases[] = {
      {u"Résumé", u"RESUME", 0}, {u"Straße", u"STRASSE", 1}, {u"abc", u"ABD", -1},
      {u"ab", u"abc", -1},       {u"ÀÉÎÕÜ", u"aeiou", 0},    {nullptr, nullptr, 0},
      {nullptr, u"a", -1},       {u"a", nullptr, 1},         {u"Ωmega", u"ωMEGA", 0},
  };
  // Every case with each name as stored wide and, where its units allow, narrow.
  RecordArena arena;
  auto stored = [&arena](const char16_t* s) {
    if (s == nullptr) return std::vector<RecordName>{RecordName()};
    std::vector<RecordName> forms{RecordName(std::u16string_view(s))};
    if (const RecordName copy = arena.CopyName(std::u16string_view(s)); copy.IsNarrow()) {
      forms.push_back(copy);
    }
    return forms;
  };
  for (const Case& c : cases) {
    for (const RecordName a : stored(c.a)) {
      for (const RecordName b : stored(c.b)) {
        const int r = CompareFoldedNames(a, b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign)
            << (c.a ? "a" : "nil") << (a.IsNarrow() ? " narrow" : "") << " vs "
            << (c.b ? "b" : "nil") << (b.IsNarrow() ? " narrow" : "");
      }
    }
    if (c.a && c.b) {
      int v = CompareFoldedNames(std::u16string_view(c.a), std::u16string_view(c.b));
      EXPECT_EQ((v > 0) - (v < 0), c.sign);
    }
  }
}

TEST_F(RecordModelTest, UpcaseFileOfWrongSizeIsIgnored) {
  auto dir = std::filesystem::temp_directory_path() / "quarvel_upcase_test";
  std::filesystem::create_directories(dir);
  // A table that maps 'x' to 'Q' so a loaded file is visible in the folded result.
  std::vector<char> table(131072);
  for (size_t i = 0; i < 65536; ++i) {
    uint16_t v = (i == u'ä') ? u'Q' : static_cast<uint16_t>(i);
    table[2 * i] = static_cast<char>(v & 0xFF);
    table[2 * i + 1] = static_cast<char>(v >> 8);
  }
  for (size_t size : {size_t{131072}, size_t{131071}, size_t{131073}}) {
    std::ofstream(dir / "upcase.dat", std::ios::binary).write(table.data(), 131072);
    if (size == 131073) std::ofstream(dir / "upcase.dat", std::ios::binary | std::ios::app) << 'x';
    if (size == 131071) std::filesystem::resize_file(dir / "upcase.dat", size);
    InitNameFoldTable(dir.string());
    EXPECT_EQ(NameFoldTable[u'ä'] == u'Q', size == 131072) << size;
  }
  std::filesystem::remove_all(dir);
}

TEST_F(RecordModelTest, IndexesGrowOnDemandAndLookupsNeverGrow) {
  EXPECT_EQ(files.SearchDirRec(1'000'000), -1);
  EXPECT_TRUE(files.FDirListIndex.empty());
  PMFT_RECORD root = Add(nullptr, u"/", true, 5);
  EXPECT_EQ(files.FDirListIndex.size(), 10005u);
  EXPECT_EQ(files.SearchDirRec(5), 0);
  EXPECT_EQ(files.FileListIndexOf(5), 0);
  EXPECT_EQ(files.SearchDirRec(20000), -1);
  EXPECT_EQ(files.FDirListIndex.size(), 10005u);

  // A second entry with the same number is listed but not indexed; so is an extension entry.
  PMFT_RECORD again = files.NewRecord();
  again->RecNo = 5;
  EXPECT_FALSE(files.AddToFileList(again));
  PMFT_RECORD extension = files.NewRecord();
  extension->RecNo = 77;
  extension->SetBaseFileRec(5);
  EXPECT_FALSE(files.AddToFileList(extension));
  EXPECT_EQ(files.FileListIndexOf(77), -1);
  EXPECT_EQ(files.FFileList.size(), 3u);
  EXPECT_EQ(files.FFileList[0], root);
}

TEST_F(RecordModelTest, ValidRecordNumbers) {
  for (uint64_t n = 0; n < 30; ++n) EXPECT_EQ(TNTFS_FILES::ValidMFTRecNo(n), n == 5 || n > 23) << n;
}

TEST_F(RecordModelTest, DuplicateGroupIsFreedAtTheLastRelease) {
  PMFT_RECORD members[3];
  auto* group = new TDUPFILES{2, {}};
  for (auto*& m : members) {
    m = files.NewRecord();
    m->SetDupFiles(group);
    group->dupfiles.push_back(m);
  }
  ReleaseDupGroup(*members[0]);
  EXPECT_EQ(group->dupcount, 1);
  FreeRecordContents(*members[1]);
  EXPECT_EQ(group->dupcount, 0);
  EXPECT_EQ(members[1]->DupFiles(), nullptr);
  ReleaseDupGroup(*members[2]);  // frees the group; AddressSanitizer sees a double free
  EXPECT_EQ(members[2]->DupFiles(), nullptr);
  for (auto* m : members) FreeRecordContents(*m);  // not in the file list: nothing else frees them
}

// Folder totals live beside a folder's entries: files never get that storage, and a record
// that is a parent without being a folder by its flags (the placeholder of a parent not read)
// keeps its own files' totals apart from those of everything below it.
TEST_F(RecordModelTest, FolderTotalsLiveBesideTheEntries) {
  PMFT_RECORD root = Add(nullptr, u"C:", true, 5);
  PMFT_RECORD placeholder = Add(root, u"", false, 40);
  placeholder->FileRecFlags = 0;  // as the linker makes it: neither in use nor a folder
  // Filtered out, so that it does not count as a file of its own: its totals are then what
  // its entries passed up, and its own files' size (0) differs from the size below it.
  placeholder->Filtered = true;
  PMFT_RECORD sub = Add(placeholder, u"sub", true, 41);
  PMFT_RECORD file = Add(sub, u"a.bin", false, 42);
  file->FileSize = 1000;
  file->AllocSize = 4096;
  PMFT_RECORD empty = Add(root, u"empty", true, 43);
  files.CalculateDirSizes(true, false, false, false, false);

  struct Case {
    const char* what;
    PMFT_RECORD record;
    TFolderTotals expected;  // own size, own allocation, own files and folders, files and
                             // folders below
    bool stored;
  };
  const Case cases[] = {
      {"a file: its own size, nothing stored", file, {1000, 4096, 0, 0, 0, 0}, false},
      {"a folder with a file", sub, {1000, 4096, 1, 0, 1, 0}, true},
      {"a placeholder parent: a folder below, no file of its own",
       placeholder,
       {0, 0, 0, 1, 1, 1},
       true},
      {"an empty folder", empty, {0, 0, 0, 0, 0, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.record->FolderTotals(), c.expected);
    EXPECT_EQ(c.record->Children != nullptr, c.stored);
  }
  EXPECT_EQ(placeholder->SubFoldersTotSize(), 1000u);

  // Setting what a record reads anyway stores nothing; anything else is stored.
  file->SetFolderTotals({1000, 4096, 0, 0, 0, 0});
  EXPECT_EQ(file->Children, nullptr);
  PMFT_RECORD loose = Add(root, u"loose", true, 44);
  loose->SetFolderTotals({});
  EXPECT_EQ(loose->Children, nullptr);
  loose->SetFolderTotals({0, 0, 0, 0, 7, 2});
  ASSERT_NE(loose->Children, nullptr);
  EXPECT_EQ(loose->SubFoldersNumFiles(), 7);
  EXPECT_EQ(loose->SubFoldersNumDirs(), 2);
}

TEST_F(RecordModelTest, SizeBelowIsStoredOnlyWhenItIsNotTheRecordsOwn) {
  PMFT_RECORD root = Add(nullptr, u"/", true, 5);
  struct Case {
    const char* what;
    bool folder;
    uint64_t size, alloc;  // what is set
    bool stored;           // folder data made for it
  };
  const Case cases[] = {
      {"nothing below", false, 0, 0, false},
      {"a counted file: its own sizes", false, 1000, 4096, false},
      {"own size, other allocation", false, 1000, 0, true},
      {"more than its own size", false, 1500, 4096, true},
      {"an empty folder", true, 0, 0, false},
      {"a folder's sum", true, 1000, 4096, true},
  };
  uint64_t recno = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PMFT_RECORD r = Add(root, u"r", c.folder, recno++);
    if (!c.folder) {
      r->FileSize = 1000;
      r->AllocSize = 4096;
    }
    r->SetSubFoldersTotals(c.size, c.alloc);
    EXPECT_EQ(r->SubFoldersTotSize(), c.size);
    EXPECT_EQ(r->SubFoldersTotSizeAlloc(), c.alloc);
    EXPECT_EQ(r->Children != nullptr, c.stored);
    // Folder data made later (the record becomes a parent) takes the values over, and a
    // copy reads the same.
    r->EnsureChildren();
    EXPECT_EQ(r->SubFoldersTotSize(), c.size);
    EXPECT_EQ(r->SubFoldersTotSizeAlloc(), c.alloc);
    PMFT_RECORD copy = files.NewRecord();
    CopyRecordFields(*r, *copy);
    EXPECT_EQ(copy->SubFoldersTotSize(), c.size);
    EXPECT_EQ(copy->SubFoldersTotSizeAlloc(), c.alloc);
    FreeRecordContents(*copy);
  }
  // Set back to nothing, a file with its own sizes reads 0 again.
  PMFT_RECORD file = Add(root, u"f", false, recno++);
  file->FileSize = file->AllocSize = 512;
  file->SetSubFoldersTotals(512, 512);
  file->SetSubFoldersTotals(0, 0);
  EXPECT_EQ(file->SubFoldersTotSize(), 0u);
  EXPECT_EQ(file->Children, nullptr);
}

TEST_F(RecordModelTest, CopyRecordFieldsSharesTheNameAndCopiesChildren) {
  PMFT_RECORD root = Add(nullptr, u"/", true, 5);
  PMFT_RECORD child = Add(root, u"x", false, 40);
  root->EnsureChildren().push_back(child);
  root->EnsureExtra().DataRuns.push_back({10, 100, false});
  PMFT_RECORD copy = files.NewRecord();
  copy->EnsureExtra().AttribList.push_back({0x80, 12});
  CopyRecordFields(*root, *copy);
  EXPECT_EQ(copy->NameStorage, root->NameStorage);  // the very same units
  ASSERT_NE(copy->Children, nullptr);
  EXPECT_NE(copy->Children, root->Children);
  EXPECT_EQ(*copy->Children, *root->Children);
  ASSERT_NE(copy->Extra, nullptr);
  EXPECT_TRUE(copy->Extra->DataRuns.empty());
  EXPECT_TRUE(copy->Extra->AttribList.empty());
  FreeRecordContents(*copy);
}

}  // namespace
}  // namespace quarvel
