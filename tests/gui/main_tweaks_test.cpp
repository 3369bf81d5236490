// The tweaks that change how the three result lists look (grid lines, alternate row colours,
// the tree font) and the classic theme: each takes effect at once through the dialog and
// again after a restart, in the folder tree, the File View and the file types table alike.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QProxyStyle>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <functional>

#include "core/app/settings.h"
#include "gui/dialogs/tweaks_dialog.h"
#include "gui/search/file_list_model.h"
#include "gui/search/file_search_page.h"
#include "gui/system/result_tree_view.h"
#include "gui/system/theme.h"
#include "gui/tree/folder_tree_view.h"
#include "gui/types/file_types_model.h"
#include "gui/types/file_types_view.h"
#include "main_window_fixture.h"

namespace quarvel {
namespace {

class MainTweaksTest : public MainWindowTest {
 protected:
  void TearDown() override {
    // The theme is the application's: leave the plain one for the other tests.
    SetupQuarvelTheme(1, false);
  }

  // A folder with a few files, so every list has rows.
  std::string SmallFolder() {
    const fs::path root = Dir() / "data";
    fs::create_directories(root / "sub");
    for (int i = 1; i <= 5; ++i) {
      std::ofstream(root / ("f" + std::to_string(i) + ".txt")) << std::string(1000 * i, 'x');
      std::ofstream(root / "sub" / ("g" + std::to_string(i) + ".bin")) << std::string(700 * i, 'y');
    }
    return root.string();
  }

  // Opens the window on the folder with the File View loaded once, then the tree page again.
  std::unique_ptr<TfrmQuarvelMain> OpenScanned(const std::string& folder) {
    auto window = Open();
    ScanAndWait(*window, folder);
    QTabWidget* pages = window->findChild<QTabWidget*>("PageControl1");
    QSignalSpy loaded(window->FilePage(), &FileSearchPage::loaded);
    pages->setCurrentIndex(1);
    EXPECT_TRUE(loaded.count() > 0 || loaded.wait(10000));
    pages->setCurrentIndex(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->TypesView()->model()->rowCount() > 0; }));
    return window;
  }

  // Runs the tweaks dialog from the window's menu: `change` ticks its controls, then OK.
  static void RunTweaks(TfrmQuarvelMain& window, std::function<void(TfrmTweaks&)> change) {
    QTimer::singleShot(0, [change] {
      ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }));
      auto* dialog = qobject_cast<TfrmTweaks*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      change(*dialog);
      dialog->btnOK->click();
    });
    window.Action("actTweaks")->trigger();
  }

  static std::vector<ResultTreeView*> Lists(TfrmQuarvelMain& window) {
    return {window.TreeView(), window.FilePage()->View(), window.TypesView()};
  }

  // The colour of the pixel at the bottom edge of the first row, in the middle of the list.
  static QColor BelowFirstRow(ResultTreeView* list) {
    list->resize(600, 300);
    const QRect row = list->visualRect(list->model()->index(0, 0));
    const QImage image = list->viewport()->grab().toImage();
    return image.pixelColor(list->viewport()->width() / 2, row.bottom());
  }

  static std::string NameOf(ResultTreeView* list) { return list->objectName().toStdString(); }
};

TEST_F(MainTweaksTest, GridLinesAndRowColoursShowInEveryListAtOnceAndAfterARestart) {
  const std::string folder = SmallFolder();
  {
    auto window = OpenScanned(folder);
    for (ResultTreeView* list : Lists(*window)) {
      SCOPED_TRACE(NameOf(list));
      EXPECT_NE(BelowFirstRow(list), ResultTreeView::GridLineColor(list->palette()));
      EXPECT_FALSE(list->alternatingRowColors());
    }
    RunTweaks(*window, [](TfrmTweaks& dialog) {
      dialog.cbShowHorizontalLines->click();
      dialog.cbAltRowColors->click();
    });
    for (ResultTreeView* list : Lists(*window)) {
      SCOPED_TRACE(NameOf(list));
      EXPECT_EQ(BelowFirstRow(list), ResultTreeView::GridLineColor(list->palette()));
      EXPECT_TRUE(list->alternatingRowColors());
    }
    window->close();
  }
  auto window = OpenScanned(folder);
  for (ResultTreeView* list : Lists(*window)) {
    SCOPED_TRACE(NameOf(list));
    EXPECT_EQ(BelowFirstRow(list), ResultTreeView::GridLineColor(list->palette()));
    EXPECT_TRUE(list->alternatingRowColors());
  }
  // Off again: the lines go at once.
  RunTweaks(*window, [](TfrmTweaks& dialog) { dialog.cbShowHorizontalLines->click(); });
  for (ResultTreeView* list : Lists(*window)) {
    SCOPED_TRACE(NameOf(list));
    EXPECT_NE(BelowFirstRow(list), ResultTreeView::GridLineColor(list->palette()));
  }
}

TEST_F(MainTweaksTest, CtrlWheelInAnyListSetsTheFontOfAllThreeAndIsStored) {
  auto window = OpenScanned(SmallFolder());
  int height = Lists(*window).front()->TreeFontHeight();
  for (ResultTreeView* wheeled : Lists(*window)) {
    SCOPED_TRACE(NameOf(wheeled));
    const QPointF pos(10, 10);
    QWheelEvent event(pos, wheeled->mapToGlobal(pos), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(wheeled->viewport(), &event);
    ++height;
    for (ResultTreeView* list : Lists(*window)) {
      EXPECT_EQ(QFontInfo(list->font()).pixelSize(), height) << NameOf(list);
      EXPECT_EQ(QFontInfo(list->header()->font()).pixelSize(), height) << NameOf(list);
      // The rows follow the font: "Wj" plus 7 pixels, in the lists that draw their rows so.
      if (list != window->TypesView()) {
        EXPECT_EQ(list->sizeHintForRow(0),
                  QFontMetrics(list->font()).boundingRect(QStringLiteral("Wj")).height() + 7)
            << NameOf(list);
      }
    }
    SettingsFile ini(ini_path_);
    ini.Load();
    EXPECT_EQ(ini.ReadInteger(kMainSection, "fontheight4", 0), height);
  }
  window->close();
  // After a restart all three start with it.
  auto again = Open();
  for (ResultTreeView* list : Lists(*again)) {
    EXPECT_EQ(QFontInfo(list->font()).pixelSize(), height) << NameOf(list);
  }
}

TEST_F(MainTweaksTest, ClassicThemeIsAppliedAtOnceAndAfterARestart) {
  auto style_name = [] {
    QStyle* style = QApplication::style();
    if (auto* proxy = qobject_cast<QProxyStyle*>(style)) style = proxy->baseStyle();
    return style->name().toLower();
  };
  {
    auto window = Open();
    EXPECT_EQ(style_name(), "fusion");
    RunTweaks(*window, [](TfrmTweaks& dialog) { dialog.cbQuarvelClassicTheme->click(); });
    EXPECT_EQ(style_name(), "windows");
    RunTweaks(*window, [](TfrmTweaks& dialog) { dialog.cbQuarvelClassicTheme->click(); });
    EXPECT_EQ(style_name(), "fusion");
    RunTweaks(*window, [](TfrmTweaks& dialog) { dialog.cbQuarvelClassicTheme->click(); });
    window->close();
  }
  SetupQuarvelTheme(1, false);
  auto window = Open();
  EXPECT_EQ(style_name(), "windows");
}

}  // namespace
}  // namespace quarvel
