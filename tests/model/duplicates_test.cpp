#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/model/duplicates.h"
#include "core/model/record_compare.h"
#include "core/model/sorted_multi.h"
#include "support/record_tree.h"

namespace quarvel {
namespace {

using testing::RecordTree;

TEST(DuplicateNameKeyTest, CopySuffixesAreRemoved) {
  struct Case {
    std::u16string name, key;
  };
  const Case cases[] = {
      {u"Report (2).txt", u"report.txt"},
      {u"report - Copy.txt", u"report.txt"},
      {u"REPORT.TXT", u"report.txt"},
      {u"notes (2)", u"notes"},
      {u"x (0).txt", u"x (0).txt"},
      {u"x (a).txt", u"x (a).txt"},
      {u"a (1) (x).txt", u"a (1) (x).txt"},
      {u"a (x) (3).txt", u"a (x).txt"},
      {u"(2).txt", u"(2).txt"},
      {u"Résumé (12).doc", u"resume.doc"},
      {u"archive.tar (2).gz", u"archive.tar.gz"},
      {u" - copy", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DuplicateNameKey(c.name), c.key) << std::string(c.name.begin(), c.name.end());
  }
}

// Two small sources with copies in various places, aggregated and numbered like after a scan.
class DuplicatesTest : public ::testing::Test {
 protected:
  static constexpr TDateTime kDate = testing::kNoon20230315;
  static constexpr TDateTime kSecond = 1.0 / 86400;

  std::vector<TNTFS_FILES*> Sources() { return {&first.files, &second.files}; }
  void Finish() {
    first.Finish();
    second.Finish();
  }
  static std::set<PMFT_RECORD> Members(PMFT_RECORD r) {
    if (r->DupFiles() == nullptr) return {};
    return {r->DupFiles()->dupfiles.begin(), r->DupFiles()->dupfiles.end()};
  }

  RecordTree first{u"C:"};
  RecordTree second{u"/data"};
  TRecordComparer last_sort = nullptr;
};

TEST_F(DuplicatesTest, CopiesWithSuffixesFormOneGroup) {
  PMFT_RECORD docs = first.Folder(first.root, u"docs");
  PMFT_RECORD a = first.File(docs, u"a.txt", 1000, 4096);
  PMFT_RECORD b = first.File(first.root, u"a (2).txt", 1000, 4096);
  PMFT_RECORD c = first.File(docs, u"a - Copy.txt", 1000, 4096);
  // The same name with another size is no copy.
  PMFT_RECORD other_size = first.File(first.root, u"a.txt", 999, 4096);
  PMFT_RECORD empty1 = first.File(first.root, u"e.txt", 0, 0);
  PMFT_RECORD empty2 = first.File(docs, u"e.txt", 0, 0);
  Finish();

  LocateDuplicates(Sources(), kDuplicatesByNameSize, last_sort);
  EXPECT_EQ(first.files.DuplicatesLocatedMethod, kDuplicatesByNameSize);
  ASSERT_NE(a->DupFiles(), nullptr);
  EXPECT_EQ(a->DupFiles()->dupcount, 2);
  EXPECT_EQ(Members(a), (std::set<PMFT_RECORD>{a, b, c}));
  EXPECT_EQ(b->DupFiles(), a->DupFiles());
  EXPECT_EQ(c->DupFiles(), a->DupFiles());
  EXPECT_EQ(other_size->DupFiles(), nullptr);
  // Files of 0 bytes are never copies of each other.
  EXPECT_EQ(empty1->DupFiles(), nullptr);
  EXPECT_EQ(empty2->DupFiles(), nullptr);
  // Three copies waste twice their size.
  EXPECT_LT(CompareByWastedSpace(a, other_size), 0);
}

TEST_F(DuplicatesTest, DatesMatterForTheSecondMethodAndRunsReplaceOldGroups) {
  PMFT_RECORD x1 = first.File(first.root, u"x.bin", 50, 4096, kDate);
  PMFT_RECORD x2 = second.File(second.root, u"x.bin", 50, 4096, kDate + 2 * kSecond);
  PMFT_RECORD y1 = first.File(first.root, u"y.bin", 60, 4096, kDate);
  PMFT_RECORD y2 = second.File(second.root, u"Y.bin", 60, 4096, kDate + 0.5 * kSecond);
  Finish();

  LocateDuplicates(Sources(), kDuplicatesByNameSize, last_sort);
  ASSERT_NE(x1->DupFiles(), nullptr);
  EXPECT_EQ(x1->DupFiles(), x2->DupFiles());  // across two sources
  EXPECT_EQ(last_sort, &CompareForDuplicates);

  LocateDuplicates(Sources(), kDuplicatesByNameSizeDate, last_sort);
  EXPECT_EQ(x1->DupFiles(), nullptr);
  EXPECT_EQ(x2->DupFiles(), nullptr);
  ASSERT_NE(y1->DupFiles(), nullptr);
  EXPECT_EQ(y1->DupFiles(), y2->DupFiles());
  EXPECT_EQ(y1->DupFiles()->dupcount, 1);

  // Running again rebuilds the same groups (old ones are released along the way; the sanitizer
  // build would report a leak or a double free).
  LocateDuplicates(Sources(), kDuplicatesByNameSizeDate, last_sort);
  EXPECT_EQ(Members(y1), (std::set<PMFT_RECORD>{y1, y2}));
  EXPECT_EQ(x1->DupFiles(), nullptr);
}

// Copies that sort apart: the comparer orders by the whole folded name, then size, then date,
// so another name, size or date of the same key can sit between two copies. Every pair that
// matches must still share a group.
TEST_F(DuplicatesTest, CopiesSortedApartStillFormGroups) {
  struct File {
    int source;
    std::u16string name;
    uint64_t size;
    double seconds;  // after kDate
  };
  struct Case {
    const char* what;
    int method;
    std::vector<File> files;
    std::vector<std::set<int>> groups;  // indexes into files; the rest have no group
  };
  const Case cases[] = {
      {"a larger a.txt sorts between the copies",
       kDuplicatesByNameSize,
       {{0, u"a (2).txt", 1000, 0}, {0, u"a.txt", 2000, 0}, {0, u"a.txt", 1000, 0}},
       {{0, 2}}},
      {"another name sorts between the copies",
       kDuplicatesByNameSize,
       {{0, u"a (2).txt", 1000, 0}, {0, u"a b.txt", 1000, 0}, {0, u"a.txt", 1000, 0}},
       {{0, 2}}},
      {"two sizes of one key interleaved give two groups",
       kDuplicatesByNameSize,
       {{0, u"a (2).txt", 1000, 0},
        {0, u"a (3).txt", 2000, 0},
        {0, u"a - Copy.txt", 1000, 0},
        {1, u"A.txt", 2000, 0}},
       {{0, 2}, {1, 3}}},
      {"across sources with another size between",
       kDuplicatesByNameSize,
       {{0, u"b.dat", 70, 0}, {1, u"b.dat", 90, 0}, {1, u"B (4).dat", 70, 0}},
       {{0, 2}}},
      {"by date, a later copy sorts between two of the same time",
       kDuplicatesByNameSizeDate,
       {{0, u"y (2).bin", 100, 0}, {0, u"y - copy.bin", 100, 10}, {0, u"y.bin", 100, 0}},
       {{0, 2}}},
      {"by date, copies less than a second apart chain into one group",
       kDuplicatesByNameSizeDate,
       {{0, u"z.bin", 100, 0},
        {1, u"z.bin", 100, 0.6},
        {0, u"z (2).bin", 100, 1.2},
        {1, u"z.bin", 100, 3}},
       {{0, 1, 2}}},
      {"by name and size the dates do not matter",
       kDuplicatesByNameSize,
       {{0, u"z.bin", 100, 0}, {1, u"z.bin", 100, 3}, {0, u"z (2).bin", 100, 1000}},
       {{0, 1, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordTree one{u"/one"};
    RecordTree two{u"/two"};
    RecordTree* trees[] = {&one, &two};
    std::vector<PMFT_RECORD> records;
    for (const File& f : c.files) {
      RecordTree& tree = *trees[f.source];
      // Each copy in a folder of its own, as copies with the same name must be.
      PMFT_RECORD folder = tree.Folder(tree.root, u"f" + std::u16string(1, u'0' + records.size()));
      records.push_back(tree.File(folder, f.name, f.size, 4096, kDate + f.seconds * kSecond));
    }
    one.Finish();
    two.Finish();
    TRecordComparer sorted_by = nullptr;
    LocateDuplicates({&one.files, &two.files}, c.method, sorted_by);

    std::set<std::set<int>> found;
    for (size_t i = 0; i < records.size(); ++i) {
      const PDUPFILES group = records[i]->DupFiles();
      if (group == nullptr) continue;
      std::set<int> members;
      for (PMFT_RECORD m : group->dupfiles) {
        members.insert(
            static_cast<int>(std::find(records.begin(), records.end(), m) - records.begin()));
      }
      EXPECT_EQ(group->dupcount + 1, static_cast<int32_t>(members.size()));
      found.insert(members);
    }
    EXPECT_EQ(found, (std::set<std::set<int>>(c.groups.begin(), c.groups.end())));
  }
}

TEST_F(DuplicatesTest, FoldersMatchByTotalsAndTiesGoToTheLowerSource) {
  for (RecordTree* tree : {&first, &second}) {
    PMFT_RECORD photos = tree->Folder(tree->root, u"photos");
    PMFT_RECORD inner = tree->Folder(photos, u"inner");
    tree->File(photos, u"p1.jpg", 300, 4096);
    tree->File(inner, u"p2.jpg", 700, 4096);
  }
  Finish();
  LocateDuplicates(Sources(), kDuplicatesByNameSize, last_sort);

  auto find = [](TNTFS_FILES& files, std::u16string_view name) {
    for (PMFT_RECORD r : files.FFileList) {
      if (r != nullptr && r->Name() == name) return r;
    }
    return PMFT_RECORD{nullptr};
  };
  PMFT_RECORD photos1 = find(first.files, u"photos");
  PMFT_RECORD photos2 = find(second.files, u"photos");
  ASSERT_NE(photos1->DupFiles(), nullptr);
  // Equal records come from the lower source first, so the group lists the first source's.
  EXPECT_EQ(photos1->DupFiles()->dupfiles, (std::vector<PMFT_RECORD>{photos1, photos2}));
  EXPECT_EQ(find(first.files, u"p2.jpg")->DupFiles(), find(second.files, u"p2.jpg")->DupFiles());
  EXPECT_NE(find(first.files, u"p2.jpg")->DupFiles(), photos1->DupFiles());
  // The roots differ in name and are no copies.
  EXPECT_EQ(first.root->DupFiles(), nullptr);
}

TEST_F(DuplicatesTest, MergeYieldsTheCombinedOrderAndSortKeepsTheIndex) {
  first.File(first.root, u"big", 900);
  first.File(first.root, u"small", 10);
  PMFT_RECORD tie1 = first.File(first.root, u"tie", 500);
  second.File(second.root, u"mid", 600);
  PMFT_RECORD tie2 = second.File(second.root, u"tie", 500);
  Finish();
  // Records equal for the comparer (only possible when the sources were numbered apart).
  tie1->SortNameIndex = tie2->SortNameIndex = 100;
  SortFileLists(Sources(), CompareBySize, last_sort);
  // Lookups by record number still find the same records after the lists were reordered.
  for (TNTFS_FILES* files : Sources()) {
    for (PMFT_RECORD r : files->FFileList) {
      int64_t position = files->FileListIndexOf(r->RecNo);
      ASSERT_GE(position, 0);
      EXPECT_EQ(files->FFileList[static_cast<size_t>(position)], r);
    }
  }

  for (bool reversed : {false, true}) {
    TSortedMulti merge(Sources(), CompareBySize, reversed);
    std::vector<std::pair<int32_t, uint64_t>> order;  // (source, size)
    int32_t source, position;
    while (merge.GetTopRecord(source, position)) {
      order.emplace_back(source, Sources()[source]->FFileList[position]->SubFoldersTotSize());
    }
    EXPECT_EQ(source, -1);
    EXPECT_EQ(position, -1);
    // The roots are folders with their totals; the merge interleaves by size.
    std::vector<std::pair<int32_t, uint64_t>> expected = {{0, 1410}, {1, 1100}, {0, 900}, {1, 600},
                                                          {0, 500},  {1, 500},  {0, 10}};
    if (reversed) std::reverse(expected.begin(), expected.end());
    if (reversed) std::swap(expected[1], expected[2]);  // ties stay with the lower source
    EXPECT_EQ(order, expected) << "reversed " << reversed;
  }
}

}  // namespace
}  // namespace quarvel
