// The Changes treemap and the File View's largest changes, over a folder compared with its
// own earlier snapshot.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include "core/views/format.h"
#include "gui/changed_folder.h"
#include "gui/qt_print.h"
#include "gui/search/file_changes_model.h"
#include "gui/search/file_list_model.h"
#include "gui/search/file_search_page.h"
#include "gui/search/filter_history_edit.h"
#include "gui/session/scan_session.h"
#include "gui/system/change_look.h"
#include "gui/tree/folder_tree_item_model.h"
#include "gui/tree/folder_tree_view.h"
#include "gui/treemap/treemap_view.h"

namespace quarvel {
namespace {

using testing::ChangedFolder;

QString Change(int64_t bytes) {
  return QString::fromStdString(FormatSizeChange(bytes, SizeFormat{}));
}

class ChangesTreemapViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.Ready());
    model.Load({folder.Current()});
    tree.setModel(&model);
    tree.resize(600, 400);
    map = std::make_unique<TreemapView>(&tree);
    map->SetSession(session);
    map->resize(500, 400);
    map->show();
    map->SetSources({folder.Current()}, {});
  }

  void TearDown() override {
    // The views let go of the comparison before the scans go.
    if (map) map->SetComparison(nullptr);
    map.reset();
  }

  bool Drawn() {
    if (!map->Drawing() && map->HasLayout()) return true;
    QSignalSpy finished(map.get(), &TreemapView::drawingFinished);
    return finished.wait(10000);
  }

  QModelIndex At(const std::string& path) {
    return model.FindNodeByPath(QString::fromStdString(folder.Root() + path));
  }

  ChangedFolder folder;
  FolderTreeItemModel model;
  FolderTreeView tree;
  std::shared_ptr<ScanSession> session = std::make_shared<ScanSession>();
  std::unique_ptr<TreemapView> map;
};

TEST_F(ChangesTreemapViewTest, ShowsChangedItemsAndHitsRemovedOnesAsTheirCurrentFolder) {
  QSignalSpy available(map.get(), &TreemapView::comparisonChanged);
  map->SetShowChanges(true);  // nothing to show yet
  EXPECT_FALSE(map->ShowingChanges());
  map->SetComparison(folder.Earlier());
  ASSERT_EQ(available.count(), 1);
  EXPECT_TRUE(available.at(0).at(0).toBool());
  map->SetShowChanges(true);
  ASSERT_TRUE(map->ShowingChanges());
  ASSERT_TRUE(Drawn());
  EXPECT_FALSE(map->LegendRect().isEmpty());

  // Unchanged items take no area; changed and removed ones do.
  EXPECT_TRUE(map->TileRect(folder.Find("keep.bin")).isEmpty());
  const QRect added = map->TileRect(folder.Find("added.bin"));
  const QRect gone = map->TileRect(folder.Find("gone.bin", true));
  const QRect old_a = map->TileRect(folder.Find("old/a.bin", true));
  for (const QRect& tile : {added, gone, old_a}) ASSERT_GT(tile.width() * tile.height(), 100);
  // 40,000 of 153,000 changed bytes against 30,000.
  EXPECT_NEAR(double(added.width() * added.height()) / (gone.width() * gone.height()),
              40000.0 / 30000.0, 0.15);

  // A current item is hit as itself; a removed one as the current folder it was taken from.
  EXPECT_EQ(map->IndexAt(added.center()), At("/added.bin"));
  EXPECT_EQ(map->IndexAt(gone.center()), At(""));
  EXPECT_EQ(map->IndexAt(old_a.center()), At(""));

  QTest::mouseMove(map.get(), gone.center());
  const QString earlier_path = QString::fromStdString(folder.Root() + "/gone.bin");
  EXPECT_TRUE(map->HoverText().startsWith(earlier_path)) << map->HoverText().toStdString();
  EXPECT_TRUE(map->HoverText().contains(ChangeKindText(ChangeKind::kRemoved)));
  EXPECT_TRUE(map->HintText().contains(Change(-30000))) << map->HintText().toStdString();
  QTest::mouseClick(map.get(), Qt::LeftButton, {}, gone.center());
  EXPECT_EQ(tree.selectionModel()->selectedRows(), QModelIndexList{At("")});
  QTest::mouseClick(map.get(), Qt::LeftButton, {}, added.center());
  EXPECT_EQ(tree.selectionModel()->selectedRows(), QModelIndexList{At("/added.bin")});

  // The legend names the four kinds in their tile colours.
  const QImage shot = map->grab().toImage();
  const QRect legend = map->LegendRect();
  std::vector<QColor> found;
  for (ChangeKind kind :
       {ChangeKind::kNew, ChangeKind::kRemoved, ChangeKind::kGrown, ChangeKind::kShrunk}) {
    bool seen = false;
    for (int x = legend.left(); x <= legend.right() && !seen; ++x) {
      seen = shot.pixelColor(x, legend.center().y()) == ChangeTileColour(kind);
    }
    EXPECT_TRUE(seen) << static_cast<int>(kind);
  }

  // Without the comparison the normal map is back.
  map->SetComparison(nullptr);
  EXPECT_FALSE(map->ShowingChanges());
  ASSERT_TRUE(Drawn());
  EXPECT_FALSE(map->TileRect(folder.Find("keep.bin")).isEmpty());
  EXPECT_TRUE(map->LegendRect().isEmpty());
  EXPECT_EQ(map->IndexAt(map->NodeRect(At("/keep.bin")).center()), At("/keep.bin"));
}

class ChangesFileViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.Ready());
    page.SetSession(session);
    page.resize(900, 500);
    page.show();
    page.SetSources({folder.Current()});
  }
  void TearDown() override { page.SetComparison(nullptr); }

  void WaitIdle() {
    auto* timer = page.findChild<QTimer*>(QStringLiteral("timFilter"));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page.Busy() && !timer->isActive(); }, 20000));
    QCoreApplication::processEvents();
  }

  // "name change kind" of each row.
  std::vector<QString> Rows() const {
    const FileChangesModel* changes = page.ChangesModel();
    std::vector<QString> rows;
    for (int row = 0; row < changes->rowCount(); ++row) {
      QStringList cells;
      for (int column : {FileChangesModel::kName, FileChangesModel::kSize,
                         FileChangesModel::kSizeChange, FileChangesModel::kChange}) {
        cells << changes->index(row, column).data().toString();
      }
      rows.push_back(cells.join(u'|'));
    }
    return rows;
  }

  static QString Row(const char* name, uint64_t size, int64_t change, ChangeKind kind) {
    return QStringList{QString::fromLatin1(name),
                       QString::fromStdString(FormatSize(size, SizeFormat{})), Change(change),
                       ChangeKindText(kind)}
        .join(u'|');
  }

  ChangedFolder folder;
  std::shared_ptr<ScanSession> session = std::make_shared<ScanSession>();
  FileSearchPage page;
};

TEST_F(ChangesFileViewTest, ListsTheLargestChangesSortableAndClearsWithTheComparison) {
  auto* toggle = page.findChild<QCheckBox*>(QStringLiteral("cbLargestChanges"));
  ASSERT_NE(toggle, nullptr);
  EXPECT_FALSE(toggle->isVisibleTo(&page));  // no comparison: the File View as always
  page.SetComparison(folder.Earlier());
  EXPECT_TRUE(toggle->isVisibleTo(&page));

  std::atomic<int> reads{0};
  session->SetWorkerHookForTesting([&] { ++reads; });
  toggle->click();
  page.Activate();
  WaitIdle();
  EXPECT_GE(reads.load(), 1);  // listed on a worker of the session
  auto* stack = page.findChild<QStackedWidget*>();
  ASSERT_NE(stack, nullptr);
  EXPECT_EQ(stack->currentWidget(), page.ChangesView());
  const std::vector<QString> largest_first = {
      Row("shrink.bin", 5000, -45000, ChangeKind::kShrunk),
      Row("added.bin", 40000, 40000, ChangeKind::kNew),
      Row("gone.bin", 0, -30000, ChangeKind::kRemoved),
      Row("a.bin", 0, -20000, ChangeKind::kRemoved),
      Row("b.bin", 0, -10000, ChangeKind::kRemoved),
      Row("grow.bin", 9000, 8000, ChangeKind::kGrown),
  };
  EXPECT_EQ(Rows(), largest_first);
  // A removed file shows its earlier path; its change is coloured as shrinkage.
  const FileChangesModel* changes = page.ChangesModel();
  EXPECT_EQ(changes->index(3, FileChangesModel::kPath).data().toString(),
            QString::fromStdString(folder.Root() + "/old/a.bin"));
  EXPECT_EQ(changes->index(3, FileChangesModel::kSizeChange).data(Qt::ForegroundRole),
            QVariant(SizeChangeTextColour(-1, QGuiApplication::palette())));

  // Sorted by the signed change, largest first.
  QHeaderView* header = page.ChangesView()->header();
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(FileChangesModel::kSizeChange) + 5,
                           header->height() / 2));
  ASSERT_EQ(Rows().size(), largest_first.size());
  EXPECT_EQ(Rows().front(), largest_first[1]);
  EXPECT_EQ(Rows()[1], largest_first[5]);
  EXPECT_EQ(Rows().back(), largest_first[0]);

  // Operations get the current files of the selection only: removed ones are not on disk.
  page.ChangesView()->selectAll();
  std::vector<std::string> selected;
  for (const TMFT_RECORD* r : page.SelectedRecords()) {
    selected.emplace_back(r->Name().begin(), r->Name().end());
  }
  EXPECT_EQ(selected, (std::vector<std::string>{"added.bin", "grow.bin", "shrink.bin"}));
  EXPECT_EQ(page.SelectedGoneFiles(), 3);  // left out, and counted so the window can say so

  // The search text applies to the changes too.
  page.SearchBox()->setEditText(QStringLiteral("gone.bin"));
  WaitIdle();
  EXPECT_EQ(Rows(), std::vector<QString>{largest_first[2]});

  page.SetComparison(nullptr);
  EXPECT_EQ(page.ChangesModel()->rowCount(), 0);
  EXPECT_FALSE(toggle->isVisibleTo(&page));
  EXPECT_FALSE(page.ShowingChanges());
  EXPECT_EQ(stack->currentWidget(), page.View());
  WaitIdle();
  EXPECT_TRUE(page.Loaded());  // the largest files (of the search text) are back
}

}  // namespace
}  // namespace quarvel
