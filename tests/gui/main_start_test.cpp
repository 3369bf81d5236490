// What the window shows when it opens: the sort orders given on the command line in place of
// the stored ones, the column widths of a first start and the window's least size.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <vector>

#include "core/app/command_line.h"
#include "core/views/file_list.h"
#include "core/views/file_types.h"
#include "gui/search/file_search_page.h"
#include "gui/system/date_time_text.h"
#include "gui/system/result_tree_view.h"
#include "gui/tree/folder_tree_item_model.h"
#include "gui/tree/folder_tree_view.h"
#include "gui/types/file_types_model.h"
#include "gui/types/file_types_view.h"
#include "main_window_fixture.h"

namespace quarvel {
namespace {

TEST_F(MainWindowTest, SortSwitchesDecideTheStartingOrderOfTheViews) {
  struct Case {
    const char* name;
    std::vector<std::string> switches;
    TreeSort tree;
    FileListSort list;
    FileTypeSort types;
  };
  // The stored orders (Size in all three) apply only where no switch is given.
  const TreeSort stored_tree{kColSize, true};
  const FileListSort stored_list{kFlColSize, true};
  const FileTypeSort stored_types{kFtColSize, true};
  const Case cases[] = {
      {"none", {}, stored_tree, stored_list, stored_types},
      {"by name", {"/sortby=0"}, {kColFolder, false}, {kFlColName, false}, stored_types},
      {"by modified, types by file type",
       {"/sortby=3", "/sortbyfiletypes=0"},
       {kColModified, true},
       {kFlColModified, true},
       {kFtColFileType, false}},
      {"by allocated, types by allocated",
       {"/sortby=2", "--sortbyfiletypes=2"},
       {kColAllocated, true},
       {kFlColAllocated, true},
       {kFtColAllocated, true}},
      // Values the window does not know keep its initial orders, not the stored ones.
      {"unknown values", {"/sortby=7", "/sortbyfiletypes=9"}, {}, {}, {}},
      // An empty value counts as no switch.
      {"empty value", {"/sortby="}, stored_tree, stored_list, stored_types},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteIni(
        "[frmQuarvelMain]\n"
        "vst_header_SortColumn=2\n"
        "vstfiles_header_SortColumn=2\n"
        "vstext_header_SortColumn=1\n");
    std::vector<std::string> args = {"quarvel"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    const CommandLine cl = CommandLine::FromArgv(static_cast<int>(argv.size()), argv.data());
    const CommandLineOptions options = ParseCommandLineOptions(cl);
    start_.command_line = &cl;
    start_.options = &options;
    auto window = Open();
    EXPECT_EQ(window->TreeModel()->Sort(), c.tree);
    EXPECT_EQ(window->TreeView()->header()->sortIndicatorSection(), c.tree.column);
    EXPECT_EQ(window->FilePage()->CurrentQuery().sort, c.list);
    EXPECT_EQ(window->TypesView()->FileTypesModel()->Sort(), c.types);
    EXPECT_EQ(window->TypesView()->header()->sortIndicatorSection(), c.types.column);
    window.reset();
    start_.command_line = nullptr;
    start_.options = nullptr;
  }
}

TEST_F(MainWindowTest, FirstStartColumnsShowWholeDatesAndCaptionsInEveryLocale) {
  // Locales whose dates are long (month names) and short (numbers only).
  for (const char* name : {"en_GB", "en_US", "de_DE", "fr_FR", "zh_CN"}) {
    SCOPED_TRACE(name);
    QLocale::setDefault(QLocale(QString::fromLatin1(name)));
    fs::remove(ini_path_);
    auto window = Open();
    struct List {
      ResultTreeView* view;
      int modified;
    };
    for (const List& list : {List{window->TreeView(), kColModified},
                             List{window->FilePage()->View(), kFlColModified}}) {
      QHeaderView* header = list.view->header();
      const QFontMetrics metrics(list.view->font());
      // A date of the longest month name, late in the day, as the column writes it.
      const int date = DateTimeText().WidestText(metrics);
      EXPECT_GE(header->sectionSize(list.modified), date + 6)
          << list.view->objectName().toStdString();
      // Every caption fits beside the sort arrow.
      header->setSortIndicatorShown(true);
      for (int column = 0; column < header->count(); ++column) {
        EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column))
            << list.view->objectName().toStdString() << " column " << column;
      }
    }
    window.reset();
  }
  QLocale::setDefault(QLocale::c());
}

TEST_F(MainWindowTest, LeastWindowSizeKeepsTheTopRowsApart) {
  auto window = Open();
  window->resize(480, 320);
  QTest::qWait(50);
  // The window does not get smaller than its contents need, and that is a sensible size.
  EXPECT_GE(window->width(), window->minimumSizeHint().width());
  EXPECT_GE(window->height(), window->minimumSizeHint().height());
  EXPECT_LE(window->minimumSizeHint().width(), 800);
  EXPECT_LE(window->minimumSizeHint().height(), 600);
  // The controls of the top rows neither overlap nor leave the window.
  const QRect inside = window->rect();
  std::vector<QWidget*> controls;
  for (const char* name :
       {"lblSelect", "cbDrive", "btnScan", "ProgressBar1", "sbFilter", "lblDrive", "lblDriveSerial",
        "lblTotal_Space", "lblTotalSpace", "lblSpace_Used", "lblSpaceUsed", "lblSpaceUsedPerc",
        "lblSpace_Free", "lblSpaceFree", "lblSpaceFreePerc"}) {
    QWidget* control = window->findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_NE(control, nullptr) << name;
    controls.push_back(control);
  }
  for (size_t i = 0; i < controls.size(); ++i) {
    const QRect a(controls[i]->mapTo(window.get(), QPoint()), controls[i]->size());
    EXPECT_TRUE(inside.contains(a)) << controls[i]->objectName().toStdString();
    for (size_t j = i + 1; j < controls.size(); ++j) {
      const QRect b(controls[j]->mapTo(window.get(), QPoint()), controls[j]->size());
      EXPECT_FALSE(a.intersects(b)) << controls[i]->objectName().toStdString() << " and "
                                    << controls[j]->objectName().toStdString();
    }
  }
}

}  // namespace
}  // namespace quarvel
