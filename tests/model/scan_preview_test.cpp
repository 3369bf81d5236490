// Previews of a running walk built from the folders listed so far: totals, the entry that
// stands for a folder's other files, the marks of what is still to be read, and when a walk
// publishes.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/model/ntfs_files.h"
#include "core/model/scan_preview.h"
#include "core/platform/fs_names.h"
#include "support/record_tree.h"

namespace quarvel {
namespace {

using testing::RecordTree;

// What a walk of this tree has made so far, as records without totals:
//   /data: c.txt (7), a/, b/, mnt/ (a mount point: listed as an empty folder, never entered)
//   /data/a: a1.bin (1000), a2.bin (200), x/
//   /data/a/x: x1.txt (50)
//   /data/b: b1.bin ... b6.bin (10 ... 60)
class PreviewTest : public ::testing::Test {
 protected:
  PreviewTest() : tree_(u"/data") {
    a_ = tree_.Folder(tree_.root, u"a");
    b_ = tree_.Folder(tree_.root, u"b");
    c_ = tree_.File(tree_.root, u"c.txt", 7, 7);
    mnt_ = tree_.Folder(tree_.root, u"mnt");
    a1_ = tree_.File(a_, u"a1.bin", 1000, 1000);
    a2_ = tree_.File(a_, u"a2.bin", 200, 200);
    x_ = tree_.Folder(a_, u"x");
    x1_ = tree_.File(x_, u"x1.txt", 50, 50);
    for (int i = 1; i <= 6; ++i) {
      b_files_.push_back(
          tree_.File(b_, u"b" + FileNameToUtf16(std::to_string(i)) + u".bin", 10u * i, 10u * i));
    }
    tree_.files.FRootName = u"/data";
  }

  // Tells the tracker that the folder at `path` was listed (with `outcome`).
  void List(PreviewTracker& tracker, const std::string& path,
            ListingOutcome outcome = ListingOutcome::kListed) {
    if (path == "/data") {
      tracker.FolderListed(*tree_.root, {{a_, b_, c_, mnt_}}, {{a_, b_}}, outcome);
    } else if (path == "/data/a") {
      tracker.FolderListed(*a_, {{a1_, a2_, x_}}, {{x_}}, outcome);
    } else if (path == "/data/a/x") {
      tracker.FolderListed(*x_, {{x1_}}, {}, outcome);
    } else if (path == "/data/b") {
      if (outcome == ListingOutcome::kUnread) {
        tracker.FolderListed(*b_, {}, {}, outcome, "Permission denied");
      } else {
        tracker.FolderListed(*b_, b_files_, {}, outcome);
      }
    }
  }

  RecordTree tree_;
  PMFT_RECORD a_, b_, c_, mnt_, a1_, a2_, x_, x1_;
  std::vector<PMFT_RECORD> b_files_;
};

// The preview's records by path.
std::map<std::string, const TMFT_RECORD*> ByPath(const SourcePreview& preview) {
  std::map<std::string, const TMFT_RECORD*> records;
  for (const TMFT_RECORD* r : preview.files->FFileList) {
    if (r != nullptr) records[Utf16ToFileName(GetRecordPath(r))] = r;
  }
  return records;
}

enum class Mark { kNone, kStillReading, kIncomplete, kUnread };

Mark MarkOf(const SourcePreview& preview, const TMFT_RECORD& r) {
  const std::string_view reason = preview.files->Marks.Reason(&r);
  if ((r.FileRecFlags & kRecordUnread) != 0) return Mark::kUnread;
  if ((r.FileRecFlags & kRecordUnreached) != 0) {
    EXPECT_EQ(reason, kStillReadingReason);
    return Mark::kStillReading;
  }
  if ((r.FileRecFlags & kRecordIncomplete) != 0) return Mark::kIncomplete;
  return Mark::kNone;
}

struct Expected {
  std::string path;
  uint64_t size;  // SubFoldersTotSize
  int32_t files;  // SubFoldersNumFiles
  Mark mark;
};

// The preview holds the expected records, with their totals and marks, and none of `absent`.
void ExpectRecords(const SourcePreview& preview, const std::vector<Expected>& expected,
                   const std::set<std::string>& absent) {
  const auto records = ByPath(preview);
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.path);
    auto it = records.find(e.path);
    ASSERT_NE(it, records.end());
    EXPECT_EQ(it->second->SubFoldersTotSize(), e.size);
    EXPECT_EQ(it->second->SubFoldersTotSizeAlloc(), e.size);
    EXPECT_EQ(it->second->SubFoldersNumFiles(), e.files);
    EXPECT_EQ(MarkOf(preview, *it->second), e.mark);
  }
  for (const std::string& path : absent) EXPECT_EQ(records.count(path), 0u) << path;
}

struct PreviewCase {
  const char* name;
  std::vector<std::pair<std::string, ListingOutcome>> listed;  // in the order of the walk
  std::vector<Expected> expected;
  std::set<std::string> absent;  // paths the preview does not hold
};

TEST_F(PreviewTest, FolderTotalsAndMarksFollowWhatWasListed) {
  const auto listed = ListingOutcome::kListed;
  const PreviewCase cases[] = {
      {"nothing listed yet",
       {},
       {{"/data", 0, 0, Mark::kStillReading}},
       {"/data/a", "/data/c.txt"}},
      {"the root only",
       {{"/data", listed}},
       {{"/data", 7, 1, Mark::kIncomplete},
        {"/data/a", 0, 0, Mark::kStillReading},
        {"/data/b", 0, 0, Mark::kStillReading},
        {"/data/c.txt", 7, 0, Mark::kNone},
        {"/data/mnt", 0, 0, Mark::kNone}},
       {"/data/a/a1.bin"}},
      {"a folder whose subfolder is still to be read",
       {{"/data", listed}, {"/data/a", listed}},
       {{"/data", 1207, 3, Mark::kIncomplete},
        {"/data/a", 1200, 2, Mark::kIncomplete},
        {"/data/a/x", 0, 0, Mark::kStillReading},
        {"/data/a/a1.bin", 1000, 0, Mark::kNone}},
       {}},
      {"a whole branch read",
       {{"/data", listed}, {"/data/a", listed}, {"/data/a/x", listed}},
       {{"/data", 1257, 4, Mark::kIncomplete},
        {"/data/a", 1250, 3, Mark::kNone},
        {"/data/a/x", 50, 1, Mark::kNone},
        {"/data/b", 0, 0, Mark::kStillReading}},
       {}},
      {"everything: the folder of six files shows its two largest and one entry for the rest",
       {{"/data", listed}, {"/data/b", listed}, {"/data/a", listed}, {"/data/a/x", listed}},
       {{"/data", 1467, 10, Mark::kNone},
        {"/data/b", 210, 6, Mark::kNone},
        {"/data/b/b6.bin", 60, 0, Mark::kNone},
        {"/data/b/b5.bin", 50, 0, Mark::kNone},
        {"/data/b/4 other files", 100, 0, Mark::kNone}},
       {"/data/b/b1.bin", "/data/b/b4.bin"}},
      {"a folder that could not be read",
       {{"/data", listed},
        {"/data/b", ListingOutcome::kUnread},
        {"/data/a", listed},
        {"/data/a/x", listed}},
       {{"/data", 1257, 4, Mark::kIncomplete}, {"/data/b", 0, 0, Mark::kUnread}},
       {}},
  };
  for (const PreviewCase& c : cases) {
    SCOPED_TRACE(c.name);
    PreviewTracker tracker(tree_.files, tree_.root);
    for (const auto& [path, outcome] : c.listed) List(tracker, path, outcome);
    const std::shared_ptr<const SourcePreview> preview = tracker.Build();
    ASSERT_NE(preview->files->MFTRoot, nullptr);
    EXPECT_EQ(preview->folders_listed, static_cast<int64_t>(c.listed.size()));
    ExpectRecords(*preview, c.expected, c.absent);
  }
}

// A copy bounded in records expands the top levels and folds the rest: a folded folder keeps
// the totals of everything below it, one entry stands for all those files, and its mark says
// whether parts below are still being read or could not be read.
TEST_F(PreviewTest, BoundedCopyFoldsDeeperFoldersAndKeepsTheirTotals) {
  const auto listed = ListingOutcome::kListed;
  const std::vector<std::pair<std::string, ListingOutcome>> everything = {
      {"/data", listed}, {"/data/b", listed}, {"/data/a", listed}, {"/data/a/x", listed}};
  struct BoundCase {
    const char* name;
    std::vector<std::pair<std::string, ListingOutcome>> listed;
    int64_t max_records;
    std::vector<Expected> expected;
    std::set<std::string> absent;
    const char* root_reason;  // the root's mark reason
  };
  const BoundCase cases[] = {
      {"the root expanded, its subfolders folded",
       everything,
       6,
       {{"/data", 1467, 10, Mark::kNone},
        {"/data/a", 1250, 3, Mark::kNone},
        {"/data/a/3 files in 1 folders, shown when the scan ends", 1250, 0, Mark::kNone},
        {"/data/b", 210, 6, Mark::kNone},
        {"/data/b/6 other files", 210, 0, Mark::kNone}},
       {"/data/a/x", "/data/a/a1.bin", "/data/b/b6.bin"},
       ""},
      {"the root folded",
       everything,
       1,
       {{"/data", 1467, 10, Mark::kNone},
        {"/data/10 files in 4 folders, shown when the scan ends", 1467, 0, Mark::kNone}},
       {"/data/a", "/data/c.txt"},
       ""},
      {"parts below a folded folder still being read",
       {{"/data", listed}, {"/data/a", listed}},
       1,
       {{"/data", 1207, 3, Mark::kIncomplete}},
       {"/data/a", "/data/b"},
       kStillBelowReason},
      {"a folder below a folded folder that could not be read",
       {{"/data", listed},
        {"/data/b", ListingOutcome::kUnread},
        {"/data/a", listed},
        {"/data/a/x", listed}},
       1,
       {{"/data", 1257, 4, Mark::kIncomplete}},
       {"/data/b"},
       ""},
  };
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    PreviewTracker tracker(tree_.files, tree_.root);
    for (const auto& [path, outcome] : c.listed) List(tracker, path, outcome);
    const auto preview = tracker.Build(c.max_records);
    const auto whole = tracker.Build();
    const TMFT_RECORD& root = *preview->files->MFTRoot;
    EXPECT_EQ(root.SubFoldersNumDirs(), whole->files->MFTRoot->SubFoldersNumDirs());
    EXPECT_EQ(root.ModifiedDate, whole->files->MFTRoot->ModifiedDate);
    EXPECT_EQ(preview->files->Marks.Reason(&root), c.root_reason);
    ExpectRecords(*preview, c.expected, c.absent);
  }
}

TEST_F(PreviewTest, ExtensionTotalsCountEveryFileListedAndFurtherNamesOnce) {
  PreviewTracker tracker(tree_.files, tree_.root);
  // c.txt and x1.txt are two names of one file: its allocation counts once.
  const PreviewLink c_link{2, 1, 77};
  const PreviewLink x1_link{0, 1, 77};
  tracker.FolderListed(*tree_.root, {{a_, b_, c_, mnt_}}, {{a_, b_}}, ListingOutcome::kListed, {},
                       {{c_link}});
  tracker.FolderListed(*a_, {{a1_, a2_, x_}}, {{x_}}, ListingOutcome::kListed);
  tracker.FolderListed(*x_, {{x1_}}, {}, ListingOutcome::kListed, {}, {{x1_link}});
  const std::shared_ptr<const SourcePreview> preview = tracker.Build();
  ASSERT_EQ(preview->extensions.count(u".txt"), 1u);
  const TExtTotals& txt = preview->extensions.at(u".txt");
  EXPECT_EQ(txt.Count, 2);
  EXPECT_EQ(txt.Size, 57u);
  EXPECT_EQ(txt.Alloc, 7u);
  EXPECT_EQ(preview->extensions.at(u".bin").Count, 2);  // b is not listed yet
  const auto records = ByPath(*preview);
  EXPECT_EQ(records.at("/data/a")->SubFoldersTotSizeAlloc(), 1200u);
  EXPECT_TRUE(records.at("/data/a/x/x1.txt")->DoNotCountFlag);
}

TEST_F(PreviewTest, PublishesOnlyWhenAskedAndTheCopyOutlivesTheWalk) {
  std::vector<std::shared_ptr<const SourcePreview>> published;
  PreviewPort port([&](int source, std::shared_ptr<const SourcePreview> preview) {
    EXPECT_EQ(source, 0);
    published.push_back(std::move(preview));
  });
  std::unique_ptr<PreviewTracker> tracker;
  {
    tree_.files.FPreviewPort = &port;
    tracker = std::make_unique<PreviewTracker>(tree_.files, tree_.root);
    EXPECT_FALSE(tracker->Due());
    port.Request();
    // A walk that has run long enough for a copy of a few hundred records (about a
    // microsecond each) to fit its share of the time.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_TRUE(tracker->Due());
    List(*tracker, "/data");
    tracker->Publish();
    EXPECT_FALSE(tracker->Due());  // answered
  }
  ASSERT_EQ(published.size(), 1u);
  // The copy holds names and records of its own: the walk's records can go.
  tree_.files.ClearRecords();
  const auto records = ByPath(*published[0]);
  EXPECT_EQ(records.at("/data/c.txt")->SubFoldersTotSize(), 7u);
  EXPECT_EQ(published[0]->files->FRootName, u"/data");
}

}  // namespace
}  // namespace quarvel
