/*
 * Tests FolderTreeItemModel by building small record trees with RecordTree, loading their roots
 * into the model and reading rows back as display texts. The texts are then compared with expected
 * lists or with the order the core FolderTreeModel gives on its own. The tests cover file-group
 * entries, sorting by every column, lazy node creation, percent bases, display and tooltip texts,
 * and path lookups. Worker tests pair a model forced to sort or build synchronously (threshold
 * SIZE_MAX) with one that hands the work to a worker (threshold 0 or 100), and wait on sortApplied
 * before comparing the two. ModelTesterWarnings gathers QAbstractItemModelTester complaints so a
 * test can require there are none.
 */
#include "gui/tree/folder_tree_item_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/i18n/translate.h"
#include "gui/qt_print.h"
#include "gui/system/file_icon_cache.h"
#include "support/record_tree.h"

namespace quarvel {
namespace {

using testing::RecordTree;
using Model = FolderTreeItemModel;

// The English texts, as the window shows them by default.
void UseEnglish() {
  SetTranslationLanguage("/nonexistent", "en");
}

QString Text(const QAbstractItemModel& model, const QModelIndex& index, int column = 0) {
  // siblingAtColumn lets a caller pass any index of the row; the text is read from the requested
  // column in DisplayRole.
  return model.data(index.siblingAtColumn(column), Qt::DisplayRole).toString();
}

// Texts of the Folder column of a parent's rows.
QStringList ChildTexts(const QAbstractItemModel& model, const QModelIndex& parent) {
  QStringList out;
  for (int row = 0; row < model.rowCount(parent); ++row) {
    out << Text(model, model.index(row, 0, parent));
  }
  return out;
}

// The same list from the core model alone, sorted its own way.
QStringList CoreChildTexts(PMFT_RECORD root, TreeSort sort, const std::vector<size_t>& path) {
  // A separate core model serves as the reference order, so the item model is checked against the
  // core's sort and not against itself.
  FolderTreeModel core;
  core.LoadRoots({root});
  core.SetSort(sort);
  TreeNodeId node = core.TopLevel(0);
  // Each entry of path is a row in the core's sorted order, starting from the first top-level
  // node; {0, 1} means the second child of that node's first child.
  for (size_t row : path) node = core.Child(node, row);
  QStringList out;
  for (size_t row = 0; row < core.ChildCount(node); ++row) {
    const TTreeNodeData& d = core.Data(core.Child(node, row));
    // A file-group node has no single record, so it is reduced to the same "[group]" token that
    // Names() produces from the item model's bracketed text.
    out << (d.IsFileGroup ? QStringLiteral("[group]")
                          : QString::fromStdU16String(std::u16string(d.Record->Name())));
  }
  return out;
}

QStringList Names(const QStringList& texts) {
  QStringList out;
  // File-group rows display as "[4 files in /r/b]", so any text opening with '[' is treated as a
  // group entry when compared with CoreChildTexts.
  for (const QString& t : texts) out << (t.startsWith('[') ? QStringLiteral("[group]") : t);
  return out;
}

// Collects the model tester's complaints instead of letting them pass as log lines.
class ModelTesterWarnings {
 public:
  ModelTesterWarnings() {
    warnings_ = &messages_;
    // A Qt message handler is a plain function with no context, which is why the target list is
    // reached through the static warnings_; the previous handler is kept so the destructor can put
    // it back.
    previous_ = qInstallMessageHandler(&Handler);
  }
  ~ModelTesterWarnings() {
    qInstallMessageHandler(previous_);
    warnings_ = nullptr;
  }
  const QStringList& Messages() const { return messages_; }

 private:
  static void Handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // Debug messages and categories other than qt.modeltest are dropped here and not passed on to
    // the previous handler while this one is installed.
    if (type != QtDebugMsg && warnings_ != nullptr &&
        QString::fromUtf8(context.category).startsWith(QLatin1String("qt.modeltest"))) {
      warnings_->append(text);
    }
  }
  static inline QStringList* warnings_ = nullptr;
  QtMessageHandler previous_ = nullptr;
  QStringList messages_;
};

// /r: folders "a" (3 files: shown directly) and "b" (4 files: one file-group entry), a
// file of its own and an empty folder.
struct SmallTree {
  // b holds four files plus "sub", so it gets two rows, "sub" and one file-group entry, while a's
  // three files appear directly.
  SmallTree() : t(u"/r") {
    a = t.Folder(t.root, u"a");
    t.File(a, u"a1.txt", 100, 4096, 45000.0);
    t.File(a, u"a2.txt", 300, 4096, 45001.0);
    t.File(a, u"a3.txt", 50, 8192, 44000.0);
    b = t.Folder(t.root, u"b");
    for (int i = 0; i < 4; ++i) {
      // Builds b1.dat to b4.dat with sizes 10, 20, 30 and 40 and one step between their times, so
      // Size and Modified give distinct orders.
      t.File(b, u"b" + std::u16string(1, static_cast<char16_t>(u'1' + i)) + u".dat", 10u * (i + 1),
             4096, 45000.0 + i);
    }
    PMFT_RECORD sub = t.Folder(b, u"sub");
    t.File(sub, u"deep.bin", 1000, 4096);
    t.File(t.root, u"top.iso", 5000, 8192);
    t.Folder(t.root, u"empty");
    t.Finish();
  }
  RecordTree t;
  PMFT_RECORD a;
  PMFT_RECORD b;
};

TEST(FolderTreeItemModel, PassesTheModelTesterWhileExpandedAndResorted) {
  SmallTree tree;
  Model model;
  ModelTesterWarnings warnings;
  // The tester is attached before LoadRoots so that it observes the load signals as well as the
  // later re-sorts.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
  model.LoadRoots({tree.t.root});
  QTreeView view;
  view.setModel(&model);
  // expandAll builds every node, so each of the following sorts has to move rows under expanded
  // parents while the tester checks each change.
  view.expandAll();
  for (TreeSort sort :
       {TreeSort{kColFolder, false}, TreeSort{kColSize, true}, TreeSort{kColModified, false}}) {
    model.SetSort(sort);
  }
  EXPECT_TRUE(warnings.Messages().isEmpty()) << warnings.Messages().join('\n').toStdString();
}

TEST(FolderTreeItemModel, RowsAndFileGroupEntries) {
  UseEnglish();
  SmallTree tree;
  Model model;
  model.LoadRoots({tree.t.root});
  model.SetSort({kColFolder, false});
  const QModelIndex root = model.index(0, 0);
  EXPECT_EQ(Text(model, root), "/r");
  EXPECT_EQ(ChildTexts(model, root), (QStringList{"a", "b", "empty", "top.iso"}));

  const QModelIndex a = model.index(0, 0, root);
  EXPECT_EQ(ChildTexts(model, a), (QStringList{"a1.txt", "a2.txt", "a3.txt"}));

  const QModelIndex b = model.index(1, 0, root);
  // The two rows are "sub" and then the file-group entry, so the group is row 1.
  ASSERT_EQ(model.rowCount(b), 2);
  const QModelIndex group = model.index(1, 0, b);
  EXPECT_TRUE(model.data(group, Model::kFileGroupRole).toBool());
  // The group text combines the number of files with the folder's full path.
  EXPECT_EQ(Text(model, group), "[4 files in /r/b]");
  EXPECT_EQ(ChildTexts(model, group), (QStringList{"b1.dat", "b2.dat", "b3.dat", "b4.dat"}));
  // parent() has to lead from the synthetic group entry back to b, and from each file back to the
  // group, or views could not walk the tree upward.
  EXPECT_EQ(group.parent(), b);
  EXPECT_EQ(model.index(0, 0, group).parent(), group);

  const QModelIndex empty = model.index(2, 0, root);
  EXPECT_FALSE(model.hasChildren(empty));
  EXPECT_FALSE(model.hasChildren(model.index(3, 0, root)));
  // Files are flagged ItemNeverHasChildren so that views draw no expander for them.
  EXPECT_TRUE(model.flags(model.index(3, 0, root)) & Qt::ItemNeverHasChildren);
}

TEST(FolderTreeItemModel, EveryColumnSortsLikeTheCore) {
  SmallTree tree;
  Model model;
  model.LoadRoots({tree.t.root});
  for (int column = 0; column < kTreeColumnCount; ++column) {
    for (bool descending : {false, true}) {
      // QAbstractItemModel::sort is the entry point a header click uses; Sort() must report the
      // same column and direction back as a TreeSort.
      model.sort(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
      EXPECT_EQ(model.Sort(), (TreeSort{column, descending}));
      const QModelIndex root = model.index(0, 0);
      EXPECT_EQ(Names(ChildTexts(model, root)),
                CoreChildTexts(tree.t.root, {column, descending}, {}))
          << column << " " << descending;
      // Children of b, built before this sort: re-sorted in place.
      const QModelIndex b = model.FindNodeByPath("/r/b");
      // The core path uses b's row, which is valid only because the root comparison just above
      // showed both models put b on the same row.
      const size_t b_row = static_cast<size_t>(b.row());
      EXPECT_EQ(Names(ChildTexts(model, b)),
                CoreChildTexts(tree.t.root, {column, descending}, {b_row}))
          << column << " " << descending;
    }
  }
}

TEST(FolderTreeItemModel, ChildrenAreBuiltOnlyWhenAViewAsksForThem) {
  SmallTree tree;
  Model model;
  model.LoadRoots({tree.t.root});
  QTreeView view;
  view.setModel(&model);
  view.resize(600, 400);
  view.show();
  QCoreApplication::processEvents();
  // Only the root exists: a collapsed row needs no children, and hasChildren is answered without
  // building them.
  EXPECT_EQ(model.Tree().NodeCount(), 1u);  // the root, drawn collapsed with its expander
  EXPECT_TRUE(model.hasChildren(model.index(0, 0)));
  EXPECT_EQ(model.Tree().NodeCount(), 1u);

  view.expand(model.index(0, 0));
  QCoreApplication::processEvents();
  // 5 nodes are the root plus its four children; expanding one level does not build grandchildren.
  EXPECT_EQ(model.Tree().NodeCount(), 5u);  // the root's four children, none of theirs
}

TEST(FolderTreeItemModel, PercentOfParentFollowsTheSortColumnsBasis) {
  RecordTree t(u"/p");
  PMFT_RECORD big = t.Folder(t.root, u"big");
  // big holds 300 bytes in 4096 allocated, and small holds 100 bytes in 12288 allocated, so the
  // two bases give opposite shares.
  t.File(big, u"x", 300, 4096);
  t.File(t.root, u"small", 100, 12288);
  t.Finish();
  Model model;
  model.LoadRoots({t.root});
  model.SetSort({kColFolder, false});
  const QModelIndex root = model.index(0, 0);
  const QModelIndex big_index = model.index(0, 0, root);
  const QModelIndex small_index = model.index(1, 0, root);
  struct Case {
    int sort_column;
    double big, small;
    const char* small_text;
  } cases[] = {
      {kColFolder, 75.0, 25.0, "25.0 %"},
      {kColAllocated, 25.0, 75.0, "75.0 %"},
  };
  for (const Case& c : cases) {
    model.SetSort({c.sort_column, false});
    EXPECT_DOUBLE_EQ(model.data(big_index, Model::kPercentRole).toDouble(), c.big);
    EXPECT_DOUBLE_EQ(model.data(small_index, Model::kPercentRole).toDouble(), c.small);
    EXPECT_EQ(Text(model, small_index, kColPercent), c.small_text);
  }
  // The top-level row is always 100 % of itself whatever the basis.
  EXPECT_DOUBLE_EQ(model.data(root, Model::kPercentRole).toDouble(), 100.0);
}

// Restores TZ when the test ends.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    // The old value is copied into saved_ because the pointer getenv returns may not survive the
    // setenv that follows.
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) saved_ = old;
    setenv("TZ", zone, 1);
    // tzset makes the C library reread TZ, so local-time conversions done after this point use the
    // new zone.
    tzset();
  }
  ~ScopedTimeZone() {
    if (had_) {
      setenv("TZ", saved_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool had_ = false;
  std::string saved_;
};

TEST(FolderTreeItemModel, DisplayTextsOfARow) {
  UseEnglish();
  ScopedTimeZone zone("Europe/Berlin");
  // 2023-06-20 06:00 UTC, 08:00 summer time in Berlin; a date no other test converts.
  const TDateTime when = 45097.25;
  RecordTree t(u"/d");
  PMFT_RECORD folder = t.Folder(t.root, u"docs", when);
  folder->DOSAttrib = 0x10 | FILE_ATTRIBUTE_HIDDEN;
  t.File(folder, u"one", 1536, 4096);
  t.File(folder, u"two", 1024, 4096);
  t.File(t.root, u"f.txt", 123456, 126976, when,
         FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE | 0x40 | FILE_ATTRIBUTE_COMPRESSED |
             FILE_ATTRIBUTE_SYSTEM);
  PMFT_RECORD link = t.File(t.root, u"link", 700, 4096);
  link->DoNotCountFlag = true;
  t.Finish();

  Model model;
  // The C locale and the default SizeFormat fix the decimal point and units, so the expected
  // strings do not depend on the machine.
  model.SetLocale(QLocale::c());
  SizeFormat format;  // dynamic unit, one decimal, "," and "."
  model.SetSizeFormat(format);
  model.LoadRoots({t.root});
  model.SetSort({kColFolder, false});
  const QModelIndex root = model.index(0, 0);
  auto row_texts = [&](const QModelIndex& index) {
    QStringList texts;
    for (int column = 0; column < kTreeColumnCount; ++column) texts << Text(model, index, column);
    return texts;
  };
  // Columns by index: Folder, % of Parent, Size, Files, Modified, Attributes, Folders, Items,
  // Allocated, and the three changes, empty without a comparison.
  EXPECT_EQ(row_texts(model.index(0, 0, root)),
            (QStringList{"docs", "2.0 %", "2.5 KB", "2", "20 Jun 2023 08:00:00", "H", "0", "2",
                         "8.0 KB", "", "", ""}));
  // Rows for files leave the Files, Folders and Items columns empty; 126976 allocated bytes are
  // 124.0 KB.
  EXPECT_EQ(row_texts(model.index(1, 0, root)),
            (QStringList{"f.txt", "97.4 %", "120.6 KB", "", "20 Jun 2023 08:00:00", "RSADC", "", "",
                         "124.0 KB", "", "", ""}));
  // A further hard link: its own sizes, the allocated one in parentheses.
  EXPECT_EQ(Text(model, model.index(2, 0, root), kColAllocated), "(4.0 KB)");
  // 700 bytes stays below the first unit, so it is shown in Bytes.
  EXPECT_EQ(Text(model, model.index(2, 0, root), kColSize), "700 Bytes");
  // The root: its path, no attributes, counts of everything below.
  EXPECT_EQ(row_texts(root).mid(5, 3), (QStringList{"", "1", "5"}));
  EXPECT_EQ(model.headerData(kColPercent, Qt::Horizontal).toString(), "% of Parent");
  EXPECT_EQ(model.data(model.index(1, 0, root), Model::kCompressedRole).toBool(), true);
  EXPECT_EQ(model.data(model.index(0, 0, root), Model::kHiddenRole).toBool(), true);
}

TEST(FolderTreeItemModel, FoldersTheScanDidNotReadSayWhyAndTheirTotalsAreLowerBounds) {
  UseEnglish();
  RecordTree t(u"/s");
  PMFT_RECORD locked = t.Folder(t.root, u"locked");
  PMFT_RECORD later = t.Folder(t.root, u"later");
  PMFT_RECORD deep = t.Folder(t.root, u"deep");
  t.File(t.Folder(deep, u"gone"), u"x", 10, 4096);
  PMFT_RECORD fine = t.Folder(t.root, u"fine");
  t.File(fine, u"y", 20, 4096);
  t.Finish();
  // locked gets a reason, later is marked as never reached, and deep's only child "gone" is marked
  // unread with an empty reason; MarkAncestors then marks the folders above each marked one.
  t.files.Marks.MarkUnread(*locked, "Permission denied");
  t.files.Marks.MarkUnreached(*later);
  t.files.Marks.MarkUnread(*deep->Children->front(), "");
  t.files.Marks.MarkAncestors(t.files.FDirList);

  FileIconCache icons;
  Model model;
  model.SetIconCache(&icons);
  // Load takes the whole file set rather than bare roots, which is how the model sees the Marks.
  model.Load({&t.files});
  model.SetSort({kColFolder, false});
  const QModelIndex root = model.index(0, 0);
  // Sorted by name, the root's rows are deep, fine, later and locked, which is the row order the
  // cases below use.
  const QModelIndex deep_row = model.index(0, 0, root);
  ASSERT_EQ(Text(model, deep_row), "deep");
  struct Case {
    QModelIndex row;
    QString note;  // tooltip and accessible description; empty: none
    bool not_read;
  };
  const Case cases[] = {
      {root, "The total is incomplete: parts below could not be read", false},
      {deep_row, "The total is incomplete: parts below could not be read", false},
      {model.index(0, 0, deep_row), "Could not be read", true},
      {model.index(1, 0, root), "", false},  // fine
      {model.index(2, 0, root), "Not read: the scan was cancelled", true},
      {model.index(3, 0, root), "Could not be read: Permission denied", true},
  };
  for (const Case& c : cases) {
    const QString name = Text(model, c.row);
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(model.data(c.row, Qt::ToolTipRole).toString(), c.note);
    EXPECT_EQ(model.data(c.row.siblingAtColumn(kColSize), Qt::ToolTipRole).toString(), c.note);
    EXPECT_EQ(model.data(c.row, Qt::AccessibleDescriptionRole).toString(), c.note);
    EXPECT_EQ(model.data(c.row, Qt::AccessibleTextRole).toString(),
              c.note.isEmpty() ? name : name + ", " + c.note);
    // Every total of a marked folder is a lower bound.
    for (int column : {kColSize, kColAllocated, kColFiles, kColFolders, kColItems}) {
      // Marked rows, both the unread ones and their marked ancestors, prefix each total with "≥ "
      // because it only counts what was read.
      EXPECT_EQ(Text(model, c.row, column).startsWith(u"\u2265 "), !c.note.isEmpty()) << column;
    }
    const QIcon icon = qvariant_cast<QIcon>(model.data(c.row, Qt::DecorationRole));
    const QIcon expected_icon = c.not_read                 ? icons.NotReadIcon()
                                : c.row.parent().isValid() ? icons.FolderIcon()
                                                           : icons.DriveIcon();
    // The comparison uses cacheKey, which identifies the same underlying icon.
    EXPECT_EQ(icon.cacheKey(), expected_icon.cacheKey());
  }
}

TEST(FolderTreeItemModel, FindNodeByPathAndPathOfRoundTrip) {
  SmallTree tree;
  // "/r2" starts with "/r", so lookups have to match whole path components rather than string
  // prefixes.
  RecordTree other(u"/r2");  // a second source whose root shares the first one's prefix
  other.File(other.root, u"x", 1);
  other.Finish();
  Model model;
  model.LoadRoots({tree.t.root, other.root});

  // Every node of a fully built tree is found again from its path.
  QTreeView view;
  view.setModel(&model);
  view.expandAll();
  std::vector<QModelIndex> all;
  std::function<void(const QModelIndex&)> collect = [&](const QModelIndex& parent) {
    for (int row = 0; row < model.rowCount(parent); ++row) {
      QModelIndex index = model.index(row, 0, parent);
      all.push_back(index);
      collect(index);
    }
  };
  collect({});
  // 17 nodes: 15 from SmallTree (root, a and its 3 files, b, sub, deep.bin, the group entry and
  // its 4 files, top.iso, empty) and 2 from /r2.
  ASSERT_EQ(all.size(), 17u);
  for (const QModelIndex& index : all) {
    const bool group = model.data(index, Model::kFileGroupRole).toBool();
    // A group entry shares its folder's path, so the group flag is what separates the two on
    // lookup.
    EXPECT_EQ(model.FindNodeByPath(model.PathOf(index), group), index)
        << model.PathOf(index).toStdString() << " " << group;
    EXPECT_EQ(model.IndexOf(model.NodeId(index)), index);
  }

  struct Missing {
    const char* path;
    bool group;
  } missing[] = {{"/r/nothing", false}, {"/r/a", true}, {"/r/a/a1.txt/x", false},
                 {"/r22/x", false},     {"/", false},   {"", false}};
  for (const Missing& m : missing) {
    EXPECT_FALSE(model.FindNodeByPath(m.path, m.group).isValid()) << m.path;
  }
}

TEST(FolderTreeItemModel, FindNodeByPathBuildsTheNodesOnTheWay) {
  SmallTree tree;
  Model model;
  model.LoadRoots({tree.t.root});
  // Only the root has been built before the lookup, so every node on the way to b3.dat is created
  // by FindNodeByPath itself.
  EXPECT_EQ(model.Tree().NodeCount(), 1u);
  // A file below the file-group entry of b.
  const QModelIndex file = model.FindNodeByPath("/r/b/b3.dat");
  ASSERT_TRUE(file.isValid());
  EXPECT_EQ(Text(model, file), "b3.dat");
  EXPECT_TRUE(model.data(file.parent(), Model::kFileGroupRole).toBool());
  EXPECT_EQ(file.parent().parent(), model.FindNodeByPath("/r/b"));
  EXPECT_GT(model.Tree().NodeCount(), 1u);
}

// A name matches exactly first and only then after folding: a case-sensitive file system
// may hold "Docs" and "docs" side by side.
TEST(FolderTreeItemModel, FindNodeByPathPrefersTheExactNameOverAFoldedOne) {
  RecordTree t(u"/c");
  PMFT_RECORD upper = t.Folder(t.root, u"Docs");
  t.File(upper, u"u.txt", 1);
  PMFT_RECORD lower = t.Folder(t.root, u"docs");
  t.File(lower, u"l.txt", 2);
  PMFT_RECORD photos = t.Folder(t.root, u"Photos");
  // Four files give Photos a file-group entry, and P4 alone is upper case, so the folded lookup of
  // p4 must pass through the group.
  for (auto name : {u"p1", u"p2", u"p3", u"P4"}) t.File(photos, name, 3);
  t.Finish();
  Model model;
  model.LoadRoots({t.root});
  struct Case {
    const char* path;
    const char* found;  // PathOf the node found; "" for none
  } cases[] = {
      {"/c/Docs/u.txt", "/c/Docs/u.txt"},
      {"/c/docs/l.txt", "/c/docs/l.txt"},
      {"/c/DOCS", "/c/Docs"},  // no exact name: the first folded match in the view's order
      {"/c/photos/p4", "/c/Photos/P4"},  // a file below the file-group entry, folded
      {"/c/docs/u.txt", ""},             // the exact folder wins, and it holds no u.txt
      {"/C/docs", ""},                   // the root's own path is not folded
  };
  // Sorting fixes the view order that decides which folded match comes first.
  model.sort(kColFolder, Qt::AscendingOrder);
  for (const Case& c : cases) {
    EXPECT_EQ(model.PathOf(model.FindNodeByPath(c.path)).toStdString(), c.found) << c.path;
  }
}

// A folder of more children than are sorted at once, for the worker.
struct WideTree {
  explicit WideTree(int files) : t(u"/w") {
    wide = t.Folder(t.root, u"wide");
    for (int i = 0; i < files; ++i) {
      // Sizes, dates and attributes repeat so the name tie-breaks take part.
      std::u16string name = u"f" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26));
      // Sizes, allocations, dates and attributes cycle with short periods, so many rows tie and
      // the final order rests on the names.
      for (char c : std::to_string(i * 7919 % files)) name.push_back(static_cast<char16_t>(c));
      t.File(wide, name, static_cast<uint64_t>(i % 97), static_cast<uint64_t>(i % 13) * 4096,
             44000.0 + i % 31, i % 5 ? 0x20 : 0x21);
    }
    // The extra folder makes "wide" hold a folder beside its files, so its files sit under a
    // file-group entry.
    t.Folder(wide, u"sub");
    t.Finish();
  }
  RecordTree t;
  PMFT_RECORD wide;
};

QStringList GroupChildren(Model& model) {
  const QModelIndex wide = model.FindNodeByPath("/w/wide");
  // The folder and its group entry share one path; the second argument selects the group, and the
  // lookup builds both if needed.
  const QModelIndex group = model.FindNodeByPath("/w/wide", true);
  EXPECT_TRUE(wide.isValid() && group.isValid());
  return ChildTexts(model, group);
}

TEST(FolderTreeItemModel, WorkerSortGivesTheOrderOfTheImmediateSort) {
  WideTree tree(6000);
  Model sync_model;
  // SIZE_MAX keeps every sort of sync_model inline, while a threshold of 0 sends each sort of
  // async_model to the worker.
  sync_model.SetAsyncSortThreshold(SIZE_MAX);
  sync_model.LoadRoots({tree.t.root});
  GroupChildren(sync_model);
  Model async_model;
  async_model.SetAsyncSortThreshold(0);
  async_model.LoadRoots({tree.t.root});
  GroupChildren(async_model);
  // A view holding a persistent index (its current row) that must follow its node.
  QTreeView view;
  view.setModel(&async_model);
  // Row 17 of the group becomes the view's current index, a persistent index that the model has to
  // remap each time the worker's order is applied.
  const QModelIndex tracked = async_model.index(17, 0, async_model.FindNodeByPath("/w/wide", true));
  const QString tracked_text = Text(async_model, tracked);
  view.setCurrentIndex(tracked);

  QSignalSpy applied(&async_model, &Model::sortApplied);
  for (int column = 0; column < kTreeColumnCount; ++column) {
    for (bool descending : {true, false}) {
      const TreeSort sort{column, descending};
      sync_model.SetSort(sort);
      async_model.SetSort(sort);
      // The wait only happens while a sort is pending; a sort that leaves nothing to do may finish
      // without going through the worker.
      if (async_model.SortPending()) {
        ASSERT_TRUE(applied.wait(5000)) << column << " " << descending;
      }
      EXPECT_FALSE(async_model.SortPending());
      EXPECT_EQ(GroupChildren(async_model), GroupChildren(sync_model))
          << column << " " << descending;
      EXPECT_EQ(Text(async_model, view.currentIndex()), tracked_text);
      // Clearing the spy keeps a signal from this round from satisfying the next round's wait.
      applied.clear();
    }
  }
}

// The names of a folder's files in the order of its Children list.
QStringList RecordOrder(PMFT_RECORD folder) {
  QStringList out;
  for (PMFT_RECORD c : *folder->Children) {
    if (!c->IsDirectory()) out << QString::fromStdU16String(std::u16string(c->Name()));
  }
  return out;
}

TEST(FolderTreeItemModel, LongListShowsTheRecordsAtOnceAndTheirSortedOrderFromTheWorker) {
  WideTree tree(3000);
  for (const TreeSort sort :
       {TreeSort{}, TreeSort{kColModified, false}, TreeSort{kColFolder, true}}) {
    Model sync_model;
    // With a build threshold of 100, the 3000 files are listed at once in record order and their
    // sorted order arrives later from the worker; sync_model builds them sorted straight away.
    sync_model.SetAsyncBuildThreshold(SIZE_MAX);
    sync_model.SetSort(sort);
    sync_model.LoadRoots({tree.t.root});
    Model model;
    model.SetAsyncBuildThreshold(100);
    model.SetSort(sort);
    model.LoadRoots({tree.t.root});
    ModelTesterWarnings warnings;
    QAbstractItemModelTester tester(&model,
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    QTreeView view;
    view.setModel(&model);
    QSignalSpy applied(&model, &Model::sortApplied);

    const QModelIndex group = model.FindNodeByPath("/w/wide", true);
    ASSERT_TRUE(group.isValid());
    view.expand(group);
    EXPECT_TRUE(model.SortPending());
    // Right after expanding, the rows follow the folder's Children list, which shows the sorted
    // order has not yet been applied.
    EXPECT_EQ(ChildTexts(model, group), RecordOrder(tree.wide));
    const QModelIndex tracked = model.index(17, 0, group);
    const QString tracked_text = Text(model, tracked);
    view.setCurrentIndex(tracked);

    ASSERT_TRUE(applied.wait(5000));
    EXPECT_FALSE(model.SortPending());
    EXPECT_EQ(GroupChildren(model), GroupChildren(sync_model)) << sort.column;
    // The current row picked from the unsorted list must still show the same name after the worker
    // reorders the rows.
    EXPECT_EQ(Text(model, view.currentIndex()), tracked_text);
    EXPECT_TRUE(warnings.Messages().isEmpty()) << warnings.Messages().join('\n').toStdString();
  }
}

// A re-sort while a new list waits for its order sorts it with the rest.
TEST(FolderTreeItemModel, ReSortTakesInTheListsWaitingForTheirOrder) {
  WideTree tree(3000);
  Model sync_model;
  sync_model.SetAsyncBuildThreshold(SIZE_MAX);
  sync_model.LoadRoots({tree.t.root});
  sync_model.SetSort({kColSize, false});
  Model model;
  model.SetAsyncBuildThreshold(100);
  model.SetAsyncSortThreshold(0);
  model.LoadRoots({tree.t.root});
  QSignalSpy applied(&model, &Model::sortApplied);
  // Looking up the group builds its 3000 rows in record order and leaves their sort pending.
  EXPECT_EQ(GroupChildren(model).size(), 3000);
  ASSERT_TRUE(model.SortPending());
  // Setting a sort while a list still waits folds that list into the new sort, and exactly one
  // sortApplied follows.
  model.SetSort({kColSize, false});
  ASSERT_TRUE(applied.wait(5000));
  QCoreApplication::processEvents();
  EXPECT_FALSE(model.SortPending());
  EXPECT_EQ(applied.count(), 1);
  EXPECT_EQ(GroupChildren(model), GroupChildren(sync_model));
}

TEST(FolderTreeItemModel, WorkerResultIsDroppedWhenTheTreeWasReset) {
  WideTree first(6000);
  WideTree second(5000);
  Model model;
  model.SetAsyncSortThreshold(0);
  model.LoadRoots({first.t.root});
  GroupChildren(model);
  QSignalSpy applied(&model, &Model::sortApplied);
  model.SetSort({kColSize, false});
  ASSERT_TRUE(model.SortPending());
  // The worker's order waits in the event queue while the tree is loaded anew.
  model.WaitForSortWorker();
  model.LoadRoots({second.t.root});
  EXPECT_FALSE(model.SortPending());
  const QStringList built = GroupChildren(model);
  // Two passes give the queued result every chance to be delivered; it has to be discarded without
  // a signal and without reordering the new lists.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(applied.count(), 0);
  EXPECT_EQ(GroupChildren(model), built);
  // Path {0, 1} is the second child of "wide", its file-group entry after "sub", in the core's
  // ascending size order.
  EXPECT_EQ(Names(built), CoreChildTexts(second.t.root, {kColSize, false}, {0, 1}));
}

}  // namespace
}  // namespace quarvel
