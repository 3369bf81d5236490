/*
 * Tests LoadFileList, the flat file list merged from several scanned sources. Sources builds the
 * trees and numbers their names with one running counter. Load resets a SortedRecordLists over
 * them and runs one query. The tests compare the merged order with a full sort for every column
 * and direction. They also check ties between sources, duplicate child rows and totals, search
 * terms and folder rows, cancellation and header clicks.
 */
#include "core/views/file_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/model/record_compare.h"
#include "support/record_tree.h"

namespace quarvel {
namespace {

using testing::RecordTree;

// Each UTF-16 unit is cut down to a char, which is enough for the ASCII names these tests use.
std::string Name(const TMFT_RECORD* r) {
  std::string out;
  for (char16_t c : r->Name()) out.push_back(static_cast<char>(c));
  return out;
}

std::vector<std::string> RowNames(const FileListResult& result) {
  std::vector<std::string> names;
  for (const FileListRow& row : result.rows) names.push_back(Name(row.record));
  return names;
}

// Several trees numbered as the scan driver numbers them: one name-order counter over all.
struct Sources {
  std::vector<std::unique_ptr<RecordTree>> trees;

  RecordTree& Add(std::u16string_view root) {
    trees.push_back(std::make_unique<RecordTree>(root));
    return *trees.back();
  }
  // Call this once, after every file has been added and before lists are built. The lists read the
  // sizes and name numbering that it sets.
  void Finish() {
    int32_t index = 1;
    for (auto& tree : trees) {
      tree->files.CalculateDirSizes(true, false, false, false, false);
      tree->files.SetNameSortIndex(tree->root, index);
      tree->files.MFTRoot = tree->root;
    }
  }
  std::vector<TNTFS_FILES*> List() {
    std::vector<TNTFS_FILES*> list;
    for (auto& tree : trees) list.push_back(&tree->files);
    return list;
  }
};

// Fresh lists are built on each call, so every load sees the records' current flags, such as
// Deleted set between loads.
FileListResult Load(Sources& sources, FileListQuery query) {
  SortedRecordLists lists;
  lists.Reset(sources.List());
  std::atomic<bool> cancel{false};
  return LoadFileList(lists, query, cancel);
}

// A column's value as the header shows it, ordered the way "ascending" means for it.
struct ColumnKey {
  // Only the name column fills name. Numeric columns leave it empty, so the defaulted ordering
  // compares name first and then value.
  std::u16string name;
  double value = 0;
  bool operator==(const ColumnKey&) const = default;
  auto operator<=>(const ColumnKey&) const = default;
};

// Mirrors how the list orders each column. Names are folded, and Percent and Size both use the
// total size. Path uses the shared name-order index. Duplicate size is the copy count times the
// size, or -1 for a file without copies, so such files sort below every real product.
ColumnKey KeyOf(const TMFT_RECORD* r, int column) {
  switch (column) {
    case kFlColName: {
      std::u16string folded(r->Name());
      FoldString(folded);
      return {folded, 0};
    }
    case kFlColPercent:
    case kFlColSize:
      return {{}, static_cast<double>(r->SubFoldersTotSize())};
    case kFlColModified:
      return {{}, r->ModifiedDate};
    case kFlColAttributes:
      return {{}, static_cast<double>(r->DOSAttrib)};
    case kFlColAllocated:
      return {{}, static_cast<double>(r->SubFoldersTotSizeAlloc())};
    case kFlColPath:
      return {{}, static_cast<double>(r->SortNameIndex)};
    case kFlColDupCount:
      return {{}, static_cast<double>(DupCountOf(*r))};
    case kFlColDupSize:
      return {{},
              r->DupFiles() ? static_cast<double>(r->DupFiles()->dupcount) *
                                  static_cast<double>(r->SubFoldersTotSize())
                            : -1.0};
  }
  // Reached only for a column index that the switch does not handle; it gives an empty key.
  return {};
}

// Three sources of random files with many equal sizes, dates and attributes, and names that
// repeat across sources (so duplicates exist), numbered in one name order.
class MergeOrderTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    // The fixed seed gives the same trees on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int s = 0; s < 3; ++s) {
      RecordTree& tree = sources.Add(s == 0 ? u"/a" : (s == 1 ? u"/b" : u"/c"));
      PMFT_RECORD folder = tree.Folder(tree.root, u"sub");
      for (int i = 0; i < 60 + s * 17; ++i) {
        // Names draw from only 90 numbers, with two extensions that differ in case. Names
        // therefore repeat within and across the sources.
        const std::string name = "f" + std::to_string(random() % 90) + (i % 3 ? ".txt" : ".BIN");
        // Sizes are multiples of 1000 from 0 to 11000, so many files tie. The allocation adds 0 to
        // 2 pages of 4096, dates spread over 9 days, and the attributes are 0x20 or 0x21.
        const uint64_t size = (random() % 12) * 1000;
        tree.File(i % 2 ? folder : tree.root, std::u16string(name.begin(), name.end()), size,
                  size + (random() % 3) * 4096, 45000.0 + static_cast<double>(random() % 9),
                  (random() % 2) ? 0x20 : 0x21);
      }
    }
    sources.Finish();
  }
  Sources sources;
};

TEST_P(MergeOrderTest, TopRowsEqualAFullSortInEveryDirection) {
  const int column = GetParam();
  for (const bool descending : {false, true}) {
    SCOPED_TRACE(descending ? "descending" : "ascending");
    SortedRecordLists lists;
    lists.Reset(sources.List());
    std::atomic<bool> cancel{false};
    FileListQuery query;
    query.dup_method = 1;  // so the duplicate columns have values
    query.sort = {column, descending};
    // A limit of 0 means no limit here: all must hold every file of every source.
    query.max_files = 0;
    const FileListResult all = LoadFileList(lists, query, cancel);
    query.max_files = 25;
    // The top 25 of the merge must equal the first 25 keys of the full sort, ties included.
    const FileListResult top = LoadFileList(lists, query, cancel);

    // Every file of every source, fully sorted by the column's value.
    std::vector<ColumnKey> expected;
    for (TNTFS_FILES* files : sources.List()) {
      for (PMFT_RECORD r : files->FFileList) {
        // Directories are left out because without show_folders the list holds files only.
        if (r != nullptr && !r->IsDirectory()) expected.push_back(KeyOf(r, column));
      }
    }
    // Keys are compared instead of records, since records with equal keys may come in any order
    // among themselves.
    std::sort(expected.begin(), expected.end());
    if (descending) std::reverse(expected.begin(), expected.end());

    auto keys = [column](const FileListResult& result) {
      std::vector<ColumnKey> out;
      for (const FileListRow& row : result.rows) out.push_back(KeyOf(row.record, column));
      return out;
    };
    EXPECT_EQ(keys(all), expected);
    expected.resize(25);
    EXPECT_EQ(keys(top), expected);
    // TotFilesNum counts only the listed rows, 25 here, not every file.
    EXPECT_EQ(top.TotFilesNum, 25);
  }
}

// One instance for each column index from 0 to kFileListColumnCount - 1.
INSTANTIATE_TEST_SUITE_P(EveryColumn, MergeOrderTest, ::testing::Range(0, kFileListColumnCount));

// b1 is added before a1, but tree a was added to Sources first. So when a1 and b1 tie at 500, a1
// is listed before b1.
TEST(FileListTest, EqualSizesComeFromTheLowerSourceFirst) {
  Sources sources;
  RecordTree& a = sources.Add(u"/a");
  RecordTree& b = sources.Add(u"/b");
  b.File(b.root, u"b1", 500, 500);
  a.File(a.root, u"a1", 500, 500);
  a.File(a.root, u"a2", 900, 900);
  sources.Finish();
  FileListQuery query;
  query.sort = {kFlColAllocated, true};
  EXPECT_EQ(RowNames(Load(sources, query)), (std::vector<std::string>{"a2", "a1", "b1"}));
}

TEST(FileListTest, DuplicatesBecomeChildRows) {
  Sources sources;
  RecordTree& a = sources.Add(u"/a");
  RecordTree& b = sources.Add(u"/b");
  // The three report files share size 100 and names that count as copies of one another, so each
  // should get the other two as children.
  a.File(a.root, u"report.txt", 100, 4096);
  a.File(a.Folder(a.root, u"old"), u"Report (2).txt", 100, 4096);
  b.File(b.root, u"report - copy.txt", 100, 4096);
  a.File(a.root, u"single.txt", 700, 4096);
  // other.txt matches the reports' size and shares a source with report - copy.txt, yet gets no
  // children: the shared size alone does not link them.
  b.File(b.root, u"other.txt", 100, 4096);  // same size, other name: no copy
  sources.Finish();

  FileListQuery query;
  query.sort = {kFlColSize, true};
  query.max_files = 0;
  // Without a dup_method, no child rows are made at all.
  FileListResult none = Load(sources, query);
  EXPECT_TRUE(none.children.empty());

  query.dup_method = 1;
  FileListResult with_dups = Load(sources, query);
  ASSERT_EQ(with_dups.rows.size(), 5u);
  for (const FileListRow& row : with_dups.rows) {
    const std::string name = Name(row.record);
    SCOPED_TRACE(name);
    if (row.record->DupFiles() == nullptr) {
      EXPECT_EQ(row.child_count, 0u);
      continue;
    }
    // dupcount counts the other copies, which is 2 for each of the three reports.
    EXPECT_EQ(row.record->DupFiles()->dupcount, 2);
    ASSERT_EQ(row.child_count, 2u);
    std::vector<std::string> children;
    for (uint32_t i = 0; i < row.child_count; ++i) {
      const PMFT_RECORD child = with_dups.children[row.first_child + i];
      EXPECT_NE(child, row.record);
      children.push_back(Name(child));
    }
    EXPECT_EQ(std::count(children.begin(), children.end(), name), 0);
  }
  // Children are not counted in the totals.
  EXPECT_EQ(with_dups.TotFilesNum, 5);
  // The sum uses FileSize, not the 4096 allocation: four files of 100 plus one of 700.
  EXPECT_EQ(with_dups.TotFilesSize, 100u * 4 + 700);

  query.dups_only = true;
  // dups_only keeps only the three rows that have copies.
  EXPECT_EQ(Load(sources, query).rows.size(), 3u);

  // A copy removed since: the next load locates the duplicates anew without it.
  for (const FileListRow& row : with_dups.rows) {
    // The rows point at the tree's own records, so this flag is what the next load sees.
    if (Name(row.record) == "report - copy.txt") row.record->Deleted = true;
  }
  query.dups_only = false;
  const FileListResult after = Load(sources, query);
  ASSERT_EQ(after.rows.size(), 4u);
  for (const FileListRow& row : after.rows) {
    const std::string name = Name(row.record);
    SCOPED_TRACE(name);
    const bool copy = name == "report.txt" || name == "Report (2).txt";
    // Each remaining report has one copy left. DupCountOf gives -1 for a file that has none.
    EXPECT_EQ(DupCountOf(*row.record), copy ? 1 : -1);
    EXPECT_EQ(row.child_count, copy ? 1u : 0u);
  }
  // Three hundred-byte files remain, plus the 700-byte one.
  EXPECT_EQ(after.TotFilesSize, 100u * 3 + 700);
}

TEST(FileListTest, SearchFoldersFilteredRecordsAndLimit) {
  Sources sources;
  RecordTree& a = sources.Add(u"/data");
  PMFT_RECORD temp = a.Folder(a.root, u"temp");
  a.File(temp, u"notes.txt", 300, 4096);
  a.File(a.root, u"notes.md", 200, 4096);
  PMFT_RECORD hidden = a.File(a.root, u"notes.old", 100, 4096);
  a.File(a.root, u"image.png", 50, 4096);
  PMFT_RECORD removed = a.File(a.root, u"notes.iso", 900, 4096);
  sources.Finish();
  // notes.old is filtered and notes.iso is deleted, so neither appears in any case below.
  hidden->Filtered = true;
  removed->Deleted = true;  // removed after the scan, like a filtered record never listed

  struct Case {
    const char16_t* search;
    bool match_path;
    bool show_folders;
    int64_t max;
    std::vector<std::string> rows;
  };
  // Rows are sorted by size descending: notes.txt 300, notes.md 200, image.png 50. In name mode
  // the bare term temp matches no file name, and the temp folder is not listed without
  // show_folders.
  const Case cases[] = {
      {u"", true, false, 0, {"notes.txt", "notes.md", "image.png"}},
      {u"notes", false, false, 0, {"notes.txt", "notes.md"}},
      {u"notes", true, false, 1, {"notes.txt"}},
      // Folders only when asked for, or when a term asks for them.
      {u"", true, true, 0, {"/data", "temp", "notes.txt", "notes.md", "image.png"}},
      {u"=folder", true, false, 0, {"/data", "temp"}},
      // A term with a path separator looks at full paths even in name mode.
      {u"\\temp\\", false, false, 0, {"notes.txt"}},
      {u"temp", false, false, 0, {}},
  };
  for (const Case& c : cases) {
    // The search text is narrowed to chars so the trace names the failing case.
    SCOPED_TRACE(std::string(c.search, c.search + std::char_traits<char16_t>::length(c.search)));
    FileListQuery query;
    query.search_text = c.search;
    query.match_path = c.match_path;
    query.show_folders = c.show_folders;
    query.max_files = c.max;
    query.sort = {kFlColSize, true};
    EXPECT_EQ(RowNames(Load(sources, query)), c.rows);
  }
}

TEST(FileListTest, CancelStopsTheWalkEarly) {
  Sources sources;
  RecordTree& a = sources.Add(u"/big");
  for (int i = 0; i < 20000; ++i) {
    a.File(a.root, u"f" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)), i, i);
  }
  sources.Finish();
  SortedRecordLists lists;
  lists.Reset(sources.List());
  // The flag is already set when the load starts, so it stops early and reports cancelled.
  std::atomic<bool> cancel{true};
  FileListQuery query;
  query.max_files = 0;
  const FileListResult result = LoadFileList(lists, query, cancel);
  EXPECT_TRUE(result.cancelled);
  EXPECT_LT(result.rows.size(), 20000u);

  cancel = false;
  // The same lists, reused after the cancelled load, still give all 20000 files.
  const FileListResult full = LoadFileList(lists, query, cancel);
  EXPECT_FALSE(full.cancelled);
  EXPECT_EQ(full.rows.size(), 20000u);
}

TEST(FileListTest, HeaderClicks) {
  // A click on the column already sorted flips its direction.
  EXPECT_EQ(FileListHeaderClick({kFlColAllocated, true}, kFlColAllocated),
            (FileListSort{kFlColAllocated, false}));
  for (int column = 0; column < kFileListColumnCount; ++column) {
    // On a click that changes column, columns 0, 4 and 6 start ascending and every other column
    // starts descending.
    const bool ascending = column == 0 || column == 4 || column == 6;
    EXPECT_EQ(FileListHeaderClick({kFlColAllocated, true}, column).descending,
              column == kFlColAllocated ? false : !ascending)
        << column;
  }
}

}  // namespace
}  // namespace quarvel
