/*
 * Tests FileSearchPage end to end. RecordTree sources are built and numbered through TwoSources
 * and given to the page with SetSources. The page loads only after Activate, and WaitIdle pumps
 * events until neither a load nor the timFilter timer is active. The tests check row order,
 * duplicate child rows, the totals text, sorting by header clicks, cancelling a load with a new
 * search, keys typed into the list, highlight pixels, and settings round-tripped through a
 * SettingsFile. Nearly every check follows WaitIdle, because the page reports Busy while a load
 * runs and schedules reloads on the timer.
 */
#include "gui/search/file_search_page.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <memory>
#include <string>
#include <vector>

#include "core/app/settings.h"
#include "gui/qt_print.h"
#include "gui/search/file_list_model.h"
#include "gui/search/filter_history_edit.h"
#include "support/record_tree.h"

namespace quarvel {
namespace {

using testing::RecordTree;

// Two sources, numbered in one name order as the scan driver numbers them.
struct TwoSources {
  // Each source gets its own root path, so rows from a and b are told apart by the path column,
  // e.g. "/a/report.txt".
  TwoSources() : a(u"/a"), b(u"/b") {}
  void Finish() {
    // Call only after every File and Folder call. The numbering begins at 1 and passes through a,
    // then b, so that both trees share one name order.
    int32_t index = 1;
    for (RecordTree* tree : {&a, &b}) {
      tree->files.CalculateDirSizes(true, false, false, false, false);
      tree->files.SetNameSortIndex(tree->root, index);
      tree->files.MFTRoot = tree->root;
    }
  }
  // The order a then b is the source order the page sees, and it is why equal sizes list a's file
  // before b's.
  std::vector<TNTFS_FILES*> List() { return {&a.files, &b.files}; }
  RecordTree a;
  RecordTree b;
};

// Reads only rows under the invisible root, so duplicate child rows are not included.
std::vector<QString> TopNames(const FileSearchPage& page) {
  std::vector<QString> names;
  const FileListModel* model = page.Model();
  for (int row = 0; row < model->rowCount(); ++row) {
    names.push_back(model->index(row, kFlColName).data().toString());
  }
  return names;
}

// Runs the event loop until the page has no load running and no reload pending.
void WaitIdle(FileSearchPage& page) {
  // The filter timer holds a reload that is scheduled but not started. Waiting on Busy alone could
  // return before that reload runs. The wait gives up after 20000 ms.
  auto* timer = page.findChild<QTimer*>(QStringLiteral("timFilter"));
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !page.Busy() && !timer->isActive(); }, 20000));
  QCoreApplication::processEvents();
}

TEST(FileSearchPage, LoadsTheLargestFilesWithDuplicatesAsChildRows) {
  TwoSources s;
  s.a.File(s.a.root, u"report.txt", 5000, 8192);
  s.a.File(s.a.root, u"small.txt", 10, 4096);
  s.b.File(s.b.root, u"report (2).txt", 5000, 8192);
  s.b.File(s.b.Folder(s.b.root, u"docs"), u"big.iso", 90000, 90112);
  s.Finish();

  FileSearchPage page;
  QAbstractItemModelTester tester(page.Model(),
                                  QAbstractItemModelTester::FailureReportingMode::Warning);
  QSignalSpy busy(&page, &FileSearchPage::busyChanged);
  QSignalSpy totals(&page, &FileSearchPage::totalsChanged);
  page.SetSources(s.List());
  EXPECT_FALSE(page.Loaded());  // nothing loads before the page is shown
  page.Activate();
  WaitIdle(page);
  ASSERT_TRUE(page.Loaded());
  // One load turns busy on and then off, which gives exactly two signals.
  EXPECT_EQ(busy.count(), 2);
  // The first load locates the duplicates and says so while it runs.
  ASSERT_GE(totals.count(), 1);
  EXPECT_EQ(totals.first().first().toString(), "Duplicate Files: Locate by Name, Size...");

  // Allocated, descending; equal sizes from the lower source first.
  EXPECT_EQ(TopNames(page),
            (std::vector<QString>{"big.iso", "report.txt", "report (2).txt", "small.txt"}));
  FileListModel* model = page.Model();
  // report.txt is row 1, after big.iso. Its single child is the copy from source b.
  const QModelIndex report = model->index(1, 0);
  ASSERT_EQ(model->rowCount(report), 1);
  EXPECT_EQ(model->index(0, kFlColName, report).data().toString(), "report (2).txt");
  EXPECT_EQ(model->index(1, kFlColDupCount).data().toString(), "1");
  EXPECT_EQ(model->index(1, kFlColPath).data().toString(), "/a/report.txt");
  // Size is 5000+10+5000+90000 = 100010 bytes, which is 97.7 KB. Allocated is 8192+4096+8192+90112
  // = 110592, which is 108.0 KB. The count of 4 is the top-level rows, including report (2).txt.
  EXPECT_EQ(page.TotalsText(), "(4 files  Total Size: 97.7 KB  Allocated: 108.0 KB)");

  // "Size" ascending after two clicks: the smallest first, loaded anew.
  QHeaderView* header = page.View()->header();
  // The first click selects the Size column and the second reverses its order, giving ascending.
  for (int click = 0; click < 2; ++click) emit header->sectionClicked(kFlColSize);
  WaitIdle(page);
  EXPECT_EQ(TopNames(page).front(), "small.txt");
  EXPECT_EQ(header->sortIndicatorSection(), kFlColSize);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);

  // A search that matches nothing says so; the groups are located already.
  totals.clear();
  page.SearchBox()->SetText(QStringLiteral("nothing-like-this"));
  WaitIdle(page);
  EXPECT_EQ(page.Model()->rowCount(), 0);
  ASSERT_GE(totals.count(), 2);
  // The duplicate groups were already found, so this reload reports only the list loading.
  EXPECT_EQ(totals.first().first().toString(), "Loading the file list...");
  EXPECT_EQ(page.TotalsText().toStdString(), "(0 files  Total Size: 0  Allocated: 0)");
  page.SearchBox()->SetText(QString());
  WaitIdle(page);

  // "Don't locate duplicates" hides the duplicate columns and the child rows.
  page.findChild<QComboBox*>(QStringLiteral("cbDups"))->setCurrentIndex(0);
  WaitIdle(page);
  EXPECT_TRUE(page.View()->isColumnHidden(kFlColDupCount));
  EXPECT_FALSE(page.findChild<QCheckBox*>(QStringLiteral("cbDupsOnly"))->isEnabled());
  for (int row = 0; row < model->rowCount(); ++row)
    EXPECT_EQ(model->rowCount(model->index(row, 0)), 0);
}

TEST(FileSearchPage, ANewSearchCancelsTheRunningLoad) {
  RecordTree tree(u"/big");
  // Sizes equal i. Every 1000th file is named "match_" plus the letter i % 26, so 200 of the
  // 200000 files match.
  for (int i = 0; i < 200000; ++i) {
    tree.File(tree.root, (i % 1000 == 0 ? u"match_" : u"other_") + std::u16string(1, u'a' + i % 26),
              static_cast<uint64_t>(i), static_cast<uint64_t>(i));
  }
  tree.Finish();

  FileSearchPage page;
  auto* timer = page.findChild<QTimer*>(QStringLiteral("timFilter"));
  QSignalSpy loaded(&page, &FileSearchPage::loaded);
  // With no maximum, all 200 matches are shown rather than a capped count.
  page.findChild<QComboBox*>(QStringLiteral("cbMaxFiles"))->setCurrentIndex(0);  // ALL
  page.SetSources({&tree.files});
  page.Activate();
  ASSERT_TRUE(page.Busy());  // sorting 200,000 records by size
  // A change while it runs: the next tick asks the load to stop, a later one starts anew.
  page.SearchBox()->SetText(QStringLiteral("match"));
  ASSERT_TRUE(timer->isActive());
  // A zero interval makes the pending ticks fire at once instead of after the usual delay.
  timer->setInterval(0);
  WaitIdle(page);
  EXPECT_EQ(loaded.count(), 1);  // the cancelled load never showed its rows
  EXPECT_EQ(page.Model()->rowCount(), 200);
  EXPECT_EQ(TopNames(page).front(), "match_w");  // 199000 % 26 = 22
}

TEST(FileSearchPage, TypingInTheListSearches) {
  TwoSources s;
  s.a.File(s.a.root, u"x.txt", 1, 1);
  s.Finish();
  FileSearchPage page;
  page.SetSources(s.List());
  page.Activate();
  WaitIdle(page);
  page.SearchBox()->SetText(QStringLiteral("ab"));
  // Text typed into the list is appended to the box's existing "ab".
  QTest::keyClicks(page.View(), QStringLiteral("cd"));
  EXPECT_EQ(page.SearchBox()->Text(), "abcd");
  QTest::keyClick(page.View(), Qt::Key_Down);  // keys without text are the list's own
  EXPECT_EQ(page.SearchBox()->Text(), "abcd");
}

TEST(FileSearchPage, MatchesAreDrawnInTheHighlightColour) {
  TwoSources s;
  s.a.File(s.a.root, u"WWWWWWWW.txt", 100, 100);
  s.Finish();
  FileSearchPage page;
  // The page must be shown at a real size so that the viewport grab holds painted rows.
  page.resize(900, 400);
  page.show();
  page.SetSources(s.List());
  page.Activate();
  WaitIdle(page);
  auto count_highlight = [&] {
    const QImage image = page.View()->viewport()->grab().toImage();
    int hits = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        // Counts strongly blue pixels: blue above 200, with red and green below 140.
        if (c.blue() > 200 && c.red() < 140 && c.green() < 140) ++hits;
      }
    }
    return hits;
  };
  // Icons may hold a little of that colour; the marked letters add many pixels.
  const int before = count_highlight();
  page.SearchBox()->SetText(QStringLiteral("wwww"));
  WaitIdle(page);
  EXPECT_GT(count_highlight(), before + 40);
}

TEST(FileSearchPage, SettingsRoundTrip) {
  QTemporaryDir dir;
  // The directory is removed with the object, so each run starts from a file that does not exist.
  const std::string path = (dir.path() + "/Quarvel3.ini").toStdString();
  {
    // Defaults and values that no entry offers.
    SettingsFile ini(path);
    FileSearchPage page;
    page.LoadSettings(ini);
    FileListQuery q = page.CurrentQuery();
    EXPECT_EQ(q.max_files, 1000);
    EXPECT_EQ(q.dup_method, 1);
    EXPECT_TRUE(q.match_path);
    EXPECT_FALSE(q.show_folders);
    EXPECT_EQ(q.sort, (FileListSort{kFlColAllocated, true}));
    // 999 is not a cbMaxFiles entry, so it falls back to 1000. A method of 7 is out of range and
    // becomes 0, not the default 1.
    ini.WriteInteger(kMainSection, "maxfiles", 999);
    ini.WriteInteger(kMainSection, "dupmethod", 7);
    page.LoadSettings(ini);
    q = page.CurrentQuery();
    EXPECT_EQ(q.max_files, 1000);
    EXPECT_EQ(q.dup_method, 0);
  }
  {
    SettingsFile ini(path);
    FileSearchPage page;
    page.findChild<QComboBox*>(QStringLiteral("cbMaxFiles"))->setCurrentIndex(0);
    page.findChild<QComboBox*>(QStringLiteral("cbDups"))->setCurrentIndex(2);
    page.findChild<QRadioButton*>(QStringLiteral("rbMatchFilename"))->setChecked(true);
    page.findChild<QCheckBox*>(QStringLiteral("cbShowFolders"))->setChecked(true);
    page.View()->header()->resizeSection(kFlColPath, 333);
    // Moves the Size column to the first visual position. Its size and position must survive the
    // save.
    page.View()->header()->moveSection(page.View()->header()->visualIndex(kFlColSize), 0);
    page.SearchBox()->SetItems({"older", "newest"});
    // One click on Size sets the sort that is saved below. The stored column number reads back as
    // "2".
    emit page.View()->header()->sectionClicked(kFlColSize);
    page.SaveSettings(ini);
    page.SaveSearchHistory(ini);
    ASSERT_TRUE(ini.Save());
  }
  SettingsFile ini(path);
  ini.Load();
  EXPECT_EQ(ini.ReadString(kMainSection, "vstfiles_header_SortColumn"), "2");
  // Entry 0 (ALL) is stored as 0, and 0 is read back as max_files.
  EXPECT_EQ(ini.ReadInteger(kMainSection, "maxfiles", -1), 0);
  FileSearchPage page;
  page.LoadSettings(ini);
  const FileListQuery q = page.CurrentQuery();
  EXPECT_EQ(q.max_files, 0);
  EXPECT_EQ(q.dup_method, 2);
  EXPECT_FALSE(q.match_path);
  EXPECT_TRUE(q.show_folders);
  EXPECT_EQ(q.sort, (FileListSort{kFlColSize, true}));
  EXPECT_EQ(page.View()->header()->sectionSize(kFlColPath), 333);
  EXPECT_EQ(page.View()->header()->visualIndex(kFlColSize), 0);
  EXPECT_EQ(page.SearchBox()->Items(), (QStringList{"older", "newest"}));

  // A sort column other than Size or Allocated is not kept; a command-line order wins.
  FileSearchPage by_name;
  // Because an order is given, the stored Size sort is ignored and the default Allocated sort
  // applies.
  by_name.LoadSettings(ini, /*sort_given=*/true);
  EXPECT_EQ(by_name.CurrentQuery().sort, (FileListSort{kFlColAllocated, true}));
  emit by_name.View()->header()->sectionClicked(kFlColName);
  by_name.SaveSettings(ini);
  // A Name sort is not kept, so saving removes the key left by the earlier save.
  EXPECT_FALSE(ini.HasKey(kMainSection, "vstfiles_header_SortColumn"));
}

}  // namespace
}  // namespace quarvel
