// The window's keys for the treemap and the tree, pressed where the user presses them, and
// the focus around the filter boxes: keys reach the control that has the focus, and the
// treemap's own keys are not taken over by the window's shortcuts.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>

#include "gui/search/file_search_page.h"
#include "gui/search/filter_history_edit.h"
#include "gui/tree/folder_tree_item_model.h"
#include "gui/tree/folder_tree_view.h"
#include "gui/treemap/treemap_view.h"
#include "main_window_fixture.h"
#include "qt_print.h"

namespace quarvel {
namespace {

// A scanned folder with its treemap drawn: map/big (two files), map/small (one file).
class WindowKeysTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    root_ = Dir() / "map";
    fs::create_directories(root_ / "big");
    fs::create_directories(root_ / "small");
    std::ofstream(root_ / "big" / "a.bin") << std::string(40000, 'x');
    std::ofstream(root_ / "big" / "b.bin") << std::string(20000, 'x');
    std::ofstream(root_ / "small" / "c.txt") << std::string(500, 'x');
    window_ = Open();
    window_->resize(1000, 700);
    QApplication::setActiveWindow(window_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    ScanAndWait(*window_, root_.string());
    ASSERT_TRUE(MapSettles());
    window_->Launcher()->SetOpener([this](const QByteArray& path) {
      opened_.append(path);
      return true;
    });
  }

  bool MapSettles() {
    TreemapView* map = window_->Treemap();
    return QTest::qWaitFor([map] { return map->HasLayout() && !map->Drawing(); }, 10000);
  }
  QModelIndex At(const fs::path& path) {
    return window_->TreeModel()->FindNodeByPath(QString::fromStdString(path.string()));
  }
  // Keys go to the widget with the focus, as the window system delivers them.
  static void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, key, modifiers);
  }
  static void Type(const char* text) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClicks(focus, QString::fromLatin1(text));
  }

  fs::path root_;
  std::unique_ptr<TfrmQuarvelMain> window_;
  QByteArrayList opened_;
};

// What a key does on the map and on the tree.
TEST_F(WindowKeysTest, TreemapKeysActOnTheMapAndOnTheTree) {
  enum class Effect { kZoomIn, kZoomOut, kResetZoom, kHideTreemap, kOpen };
  enum class Focus { kMap, kTree };
  struct Case {
    const char* name;
    Focus focus;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool zoomed_before;  // zoomed into big/ first
    Effect effect;
  } const cases[] = {
      {"F10 on the map", Focus::kMap, Qt::Key_F10, Qt::NoModifier, false, Effect::kZoomIn},
      {"F10 on the tree", Focus::kTree, Qt::Key_F10, Qt::NoModifier, false, Effect::kZoomIn},
      {"keypad + on the map", Focus::kMap, Qt::Key_Plus, Qt::KeypadModifier, false,
       Effect::kZoomIn},
      {"keypad + on the tree", Focus::kTree, Qt::Key_Plus, Qt::KeypadModifier, false,
       Effect::kZoomIn},
      {"Enter on the map", Focus::kMap, Qt::Key_Return, Qt::NoModifier, false, Effect::kZoomIn},
      {"keypad Enter on the map", Focus::kMap, Qt::Key_Enter, Qt::KeypadModifier, false,
       Effect::kZoomIn},
      {"Enter on the tree", Focus::kTree, Qt::Key_Return, Qt::NoModifier, false, Effect::kOpen},
      {"F11 on the map", Focus::kMap, Qt::Key_F11, Qt::NoModifier, true, Effect::kZoomOut},
      {"F11 on the tree", Focus::kTree, Qt::Key_F11, Qt::NoModifier, true, Effect::kZoomOut},
      {"keypad - on the map", Focus::kMap, Qt::Key_Minus, Qt::KeypadModifier, true,
       Effect::kZoomOut},
      {"keypad - on the tree", Focus::kTree, Qt::Key_Minus, Qt::KeypadModifier, true,
       Effect::kZoomOut},
      {"Backspace on the map", Focus::kMap, Qt::Key_Backspace, Qt::NoModifier, true,
       Effect::kZoomOut},
      {"F4 on the map", Focus::kMap, Qt::Key_F4, Qt::NoModifier, true, Effect::kResetZoom},
      {"F4 on the tree", Focus::kTree, Qt::Key_F4, Qt::NoModifier, true, Effect::kResetZoom},
      {"F9 on the map", Focus::kMap, Qt::Key_F9, Qt::NoModifier, false, Effect::kHideTreemap},
      {"F9 on the tree", Focus::kTree, Qt::Key_F9, Qt::NoModifier, false, Effect::kHideTreemap},
  };
  TreemapView* map = window_->Treemap();
  FolderTreeView* tree = window_->TreeView();
  QAction* show_treemap = window_->Action("actShowTreemap");
  const QModelIndex big = At(root_ / "big");
  const QModelIndex top = At(root_);
  ASSERT_TRUE(big.isValid() && top.isValid());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // From the same state each time: map shown and unzoomed, big/ selected.
    if (!show_treemap->isChecked()) show_treemap->trigger();
    window_->Action("actResetTreeExpansion")->trigger();
    ASSERT_TRUE(MapSettles());
    tree->setCurrentIndex(At(root_ / "big"));
    if (c.zoomed_before) {
      window_->Action("actZoom")->trigger();
      ASSERT_EQ(map->ZoomRoot(), At(root_ / "big"));
      ASSERT_TRUE(MapSettles());
    }
    opened_.clear();
    QWidget* target = c.focus == Focus::kMap ? static_cast<QWidget*>(map) : tree;
    target->setFocus();
    ASSERT_TRUE(target->hasFocus());

    Press(c.key, c.modifiers);

    switch (c.effect) {
      case Effect::kZoomIn:
        EXPECT_EQ(map->ZoomRoot(), At(root_ / "big"));
        EXPECT_TRUE(opened_.isEmpty());
        break;
      case Effect::kZoomOut:
        EXPECT_EQ(map->ZoomRoot(), At(root_));
        break;
      case Effect::kResetZoom:
        EXPECT_FALSE(map->IsZoomed());
        EXPECT_FALSE(tree->isExpanded(At(root_ / "big")));
        break;
      case Effect::kHideTreemap:
        EXPECT_FALSE(show_treemap->isChecked());
        EXPECT_FALSE(map->isVisible());
        break;
      case Effect::kOpen:
        EXPECT_FALSE(map->IsZoomed());
        EXPECT_EQ(opened_, QByteArrayList{QByteArray::fromStdString((root_ / "big").string())});
        break;
    }
  }
}

// The menus name the keys as the desktop does; the keypad's keys by their place.
TEST_F(WindowKeysTest, MenusShowTheKeysAndTheTreemapCaptions) {
  struct Entry {
    const char* action;
    QString caption;
    QString keys;
  } const entries[] = {
      {"actShowTreemap", "Show Treemap", "F9"},
      {"actZoom", "Zoom Treemap", "F10, Num +"},
      {"actUnzoom", "Unzoom Treemap", QString::fromUtf8("F11, Num \u2212")},
      {"actResetTreeExpansion", "Reset tree expansion", "F4"},
      {"actSelectParent", "Select Parent", "Num /"},
      {"actReselectChild", "Reselect Child", "Num *"},
      {"actShowAllocatedSize", "Show Allocated Size on Treemap", ""},
      {"actShowFreeSpace", "Show Free Space on Treemap", ""},
      {"actShowTreemapFilenames", "Show Folder and File Names on Treemap", ""},
      {"actShowTreemapChanges", "Show Changes", "F7"},
  };
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.action);
    QAction* action = window_->Action(QString::fromLatin1(e.action));
    // A menu shows the text before a tab as the caption and what follows as the keys; with
    // no tab it writes the action's own shortcut there.
    const QString text = action->text();
    const qsizetype tab = text.indexOf(u'\t');
    const QString caption = tab < 0 ? text : text.left(tab);
    const QString keys =
        tab < 0 ? action->shortcut().toString(QKeySequence::NativeText) : text.mid(tab + 1);
    EXPECT_EQ(caption, e.caption);
    EXPECT_EQ(keys, e.keys);
    EXPECT_EQ(action->toolTip(), e.caption);
  }
}

TEST_F(WindowKeysTest, TheMapsMenusOfferZoomAndShowTreemap) {
  // Outside every tile: the options popup.
  auto* options = window_->findChild<QMenu*>("puTreeOptions");
  ASSERT_NE(options, nullptr);
  QStringList names;
  for (QAction* action : options->actions()) names << action->objectName();
  for (const char* name : {"actShowTreemap", "actZoom", "actUnzoom", "actShowTreemapChanges"}) {
    EXPECT_TRUE(names.contains(QString::fromLatin1(name))) << name;
  }
  // On a tile: the items' menu, with the zoom entries.
  TreemapView* map = window_->Treemap();
  QStringList entries;
  window_->SetContextMenuHook([&](QMenu* menu) {
    for (QAction* action : menu->actions()) entries << action->objectName();
  });
  const QPoint tile = map->NodeRect(At(root_ / "big" / "a.bin")).center();
  QContextMenuEvent event(QContextMenuEvent::Mouse, tile, map->mapToGlobal(tile));
  QApplication::sendEvent(map, &event);
  for (const char* name : {"actZoom", "actUnzoom", "actShowTreemap", "actOpen"}) {
    EXPECT_TRUE(entries.contains(QString::fromLatin1(name))) << name;
  }
}

TEST_F(WindowKeysTest, DoubleClickOnTheLabelBarResetsTheExpansion) {
  TreemapView* map = window_->Treemap();
  window_->TreeView()->setCurrentIndex(At(root_ / "big"));
  window_->Action("actZoom")->trigger();
  ASSERT_TRUE(map->IsZoomed());
  auto* label = window_->findChild<QLabel*>("panTreemapLabel");
  ASSERT_NE(label, nullptr);
  QTest::mouseDClick(label, Qt::LeftButton);
  EXPECT_FALSE(map->IsZoomed());
  EXPECT_FALSE(window_->TreeView()->isExpanded(At(root_ / "big")));
}

// Dragging the splitter keeps 90 pixels of the tree page above the map and 30 of the map.
TEST_F(WindowKeysTest, TheSplitterKeepsBothPanesOpen) {
  auto* splitter = window_->findChild<QSplitter*>("splitTreemap");
  ASSERT_NE(splitter, nullptr);
  const int total = splitter->sizes()[0] + splitter->sizes()[1];
  for (const QList<int>& wanted : {QList<int>{0, total}, QList<int>{total, 0}}) {
    splitter->setSizes(wanted);
    const QList<int> sizes = splitter->sizes();
    EXPECT_GE(sizes[0], 90) << wanted[0];
    EXPECT_GE(sizes[1], 30) << wanted[0];
  }
}

// Tab and clicks leave a filter box with its text committed to its history, and what is
// typed next reaches the control that has the focus now.
TEST_F(WindowKeysTest, FilterBoxesLetTheFocusGo) {
  QAction* filter_panel = window_->Action("actFilterScanResults");
  if (!filter_panel->isChecked()) filter_panel->trigger();
  auto* include = window_->findChild<FilterHistoryEdit*>("edFilterInclude");
  auto* exclude = window_->findChild<FilterHistoryEdit*>("edFilterExclude");
  ASSERT_TRUE(include != nullptr && exclude != nullptr);
  ASSERT_TRUE(include->isVisible());
  include->setFocus();
  Type("d");
  QTest::mouseClick(exclude->lineEdit(), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_TRUE(exclude->hasFocus()) << QApplication::focusWidget();
  Type("x");
  EXPECT_EQ(include->Text(), "d");
  EXPECT_EQ(exclude->Text(), "x");
  EXPECT_EQ(include->Items(), QStringList{"d"});

  // The File View's search box: Tab moves on to the next control.
  window_->findChild<QTabWidget*>("PageControl1")->setCurrentWidget(window_->FilePage());
  FilterHistoryEdit* search = window_->FilePage()->SearchBox();
  search->setFocus();
  ASSERT_TRUE(search->hasFocus());
  Type("d");
  Press(Qt::Key_Tab);
  QCoreApplication::processEvents();
  EXPECT_FALSE(search->hasFocus());
  Type("x");
  QCoreApplication::processEvents();
  EXPECT_EQ(search->Text(), "d");
  EXPECT_EQ(search->Items(), QStringList{"d"});
}

}  // namespace
}  // namespace quarvel
