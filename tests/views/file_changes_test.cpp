/*
 * Tests LargestFileChanges, which lists the size change of each file between two scans of the same
 * root. SetUp builds a before tree and a now tree, then runs Compare once and keeps the result.
 * Each test passes a query to Rows. Rows turns every row into its name and signed change, and
 * checks that the result's total_change equals the sum over the listed rows.
 */
#include "core/views/file_changes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/record_tree.h"

namespace quarvel {
namespace {

using testing::RecordTree;

class FileChangesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // same.txt keeps its size in both scans and so must never be listed. gone.txt and the
    // olddir/deep folders exist only before, so they can only give negative changes.
    before.File(before.root, u"same.txt", 100);
    before.File(before.root, u"grow.txt", 100);
    before.File(before.root, u"shrink.txt", 900);
    before.File(before.root, u"gone.txt", 50);
    PMFT_RECORD old_dir = before.Folder(before.root, u"olddir");
    before.File(before.Folder(old_dir, u"deep"), u"deep.bin", 3000);
    before.File(before.root, u"hidden.log", 10);
    before.Finish();

    now.File(now.root, u"same.txt", 100);
    now.File(now.root, u"grow.txt", 1100);
    now.File(now.root, u"shrink.txt", 200);
    now.File(now.root, u"added.txt", 400);
    // hidden.log grows by 4990, which would head the list ahead of deep.bin's 3000 by magnitude.
    // It is kept so that a test can mark it filtered.
    hidden = now.File(now.root, u"hidden.log", 5000);
    now.Finish();
    // The current files come first and the earlier files second. Every Rows call reads this one
    // stored comparison.
    comparison.Compare({&now.files}, {&before.files});
  }

  // "name size-change" of each row, in order.
  std::vector<std::string> Rows(const FileListQuery& query) {
    const std::atomic<bool> cancel{false};
    // The cancel flag never changes, so a complete, uncancelled result is expected.
    const FileChangesResult result = LargestFileChanges(comparison, {&now.files}, query, cancel);
    EXPECT_FALSE(result.cancelled);
    std::vector<std::string> rows;
    int64_t total = 0;
    for (const FileChangeRow& row : result.rows) {
      const RecordName name = row.record->Name();
      rows.push_back(std::string(name.begin(), name.end()) + " " + std::to_string(row.change.size));
      total += row.change.size;
    }
    // The total covers only the listed rows, so with max_files 2 it must be -3000 + 1000.
    EXPECT_EQ(result.total_change, total);
    return rows;
  }

  RecordTree before{u"/data"};
  RecordTree now{u"/data"};
  PMFT_RECORD hidden = nullptr;
  ScanComparison comparison;
};

TEST_F(FileChangesTest, ListsChangedAndRemovedFilesLargestChangeFirst) {
  hidden->Filtered = true;  // filtered out of the views: not listed
  FileListQuery query;
  // Rows are ordered by the size of the change, whatever its sign: -3000, 1000, -700, 400, -50.
  EXPECT_EQ(Rows(query),
            (std::vector<std::string>{"deep.bin -3000", "grow.txt 1000", "shrink.txt -700",
                                      "added.txt 400", "gone.txt -50"}));
  query.max_files = 2;
  EXPECT_EQ(Rows(query), (std::vector<std::string>{"deep.bin -3000", "grow.txt 1000"}));
}

TEST_F(FileChangesTest, TheSearchTextMatchesCurrentAndEarlierPaths) {
  FileListQuery query;
  // deep.bin is absent from the now tree, so olddir can match it only through its earlier path.
  query.search_text = u"olddir";
  query.match_path = true;
  EXPECT_EQ(Rows(query), std::vector<std::string>{"deep.bin -3000"});
  // In name mode the pattern takes the added, grown, shrunk and removed .txt files but not
  // same.txt, which has no change.
  query.search_text = u"*.txt";
  query.match_path = false;
  EXPECT_EQ(Rows(query), (std::vector<std::string>{"grow.txt 1000", "shrink.txt -700",
                                                   "added.txt 400", "gone.txt -50"}));
}

}  // namespace
}  // namespace quarvel
