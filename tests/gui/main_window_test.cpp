// The main window end to end on the offscreen platform: scans through the window (with
// cancel and with a failing source), the settings file round trip, and the language switch.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "core/app/settings.h"
#include "core/i18n/translate.h"
#include "gui/dialogs/select_multiple_dialog.h"
#include "gui/search/file_list_model.h"
#include "gui/search/file_search_page.h"
#include "gui/system/qt_text.h"
#include "gui/tree/folder_tree_item_model.h"
#include "gui/tree/folder_tree_view.h"
#include "gui/treemap/treemap_view.h"
#include "gui/window/main_window.h"
#include "gui/window/window_actions.h"
#include "main_window_fixture.h"
#include "support/fake_device_layer.h"
#include "support/ntfs_images.h"

namespace quarvel {
namespace {

// Scans a fixture NTFS image through the window. FixtureImage returns an empty path and fills
// reason when it cannot supply the image, so the assert stops the test with that reason instead of
// scanning nothing.
TEST_F(MainWindowTest, ScansAnNtfsImageIntoTheTree) {
  std::string reason;
  const std::string image = test::FixtureImage("ntfs-ptrn", reason);
  ASSERT_FALSE(image.empty()) << reason;
  auto window = Open();
  ScanAndWait(*window, image);
  FolderTreeItemModel* model = window->TreeModel();
  // Scanning one source gives exactly one top-level row, and the rows under index(0, 0) are that
  // source's folders.
  ASSERT_EQ(model->rowCount(), 1);
  // The single source is expanded and shows its folders.
  EXPECT_TRUE(window->TreeView()->isExpanded(model->index(0, 0)));
  EXPECT_GT(model->rowCount(model->index(0, 0)), 0);
  EXPECT_TRUE(window->StatusText().contains("Scan complete")) << window->StatusText().toStdString();
  EXPECT_TRUE(window->Action("actSelectParent")->isEnabled());
  // A screen reader reads the status line's text, not just what the line is.
  for (const char* name : {"lblStatus", "sbTreeSelection"}) {
    auto* label = window->findChild<QLabel*>(QString::fromLatin1(name));
    ASSERT_NE(label, nullptr) << name;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label);
    ASSERT_NE(accessible, nullptr) << name;
    // The label's text must be non-empty before the Name comparison, or two empty strings would
    // pass it without anything being read out.
    EXPECT_FALSE(label->text().isEmpty()) << name;
    EXPECT_EQ(accessible->text(QAccessible::Name), label->text()) << name;
    // Name carries the content and Description must also be set, so the label is exposed with both
    // what it says and what it is.
    EXPECT_FALSE(accessible->text(QAccessible::Description).isEmpty()) << name;
  }
}

// The window builds every action of the table, reachable by its object name, with the
// table's key, checkability and caption.
TEST_F(MainWindowTest, EveryActionOfTheTableIsBuiltAsDescribed) {
  auto window = Open();
  // Each entry of kActionTable is looked up by its object name; a missing one stops this case at
  // the assert, and SCOPED_TRACE names the entry.
  for (const ActionEntry& entry : kActionTable) {
    SCOPED_TRACE(entry.name);
    QAction* action = window->Action(QString::fromLatin1(entry.name));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->objectName(), QString::fromLatin1(entry.name));
    QList<QKeySequence> keys;
    // The table holds up to two key combinations, and a slot whose key is Qt::Key_unknown means no
    // key. An entry with one key therefore expects a one-element list, and an entry with neither
    // expects an empty list.
    for (QKeyCombination key : {entry.shortcut, entry.second_shortcut}) {
      if (key.key() != Qt::Key_unknown) keys << QKeySequence(key);
    }
    EXPECT_EQ(action->shortcuts(), keys);
    EXPECT_EQ(action->isCheckable(), (entry.flags & kActCheckable) != 0);
    EXPECT_FALSE(action->text().isEmpty());
    // The check runs both ways: a caption ends in "..." exactly when kActOpensDialog is set, so a
    // missing ellipsis fails and so does a stray one.
    EXPECT_EQ(action->text().endsWith("..."), (entry.flags & kActOpensDialog) != 0);
  }
  // An unknown name yields nullptr, not a newly made action.
  EXPECT_EQ(window->Action("actNoSuchThing"), nullptr);
}

TEST_F(MainWindowTest, CancelKeepsWhatWasBuilt) {
  fs::path tree = Dir() / "tree";
  // 40 folders of 50 files each, 2000 files in all, give the scan plenty of entries for a cancel
  // at once to cut short.
  for (int d = 0; d < 40; ++d) {
    fs::create_directories(tree / std::to_string(d));
    for (int f = 0; f < 50; ++f) std::ofstream(tree / std::to_string(d) / std::to_string(f)) << f;
  }
  auto window = Open();
  ScanAndWait(*window, tree.string(), /*cancel_at_once=*/true);
  // The status counts the folders the tree marks as not read, and never calls it complete;
  // the bar stops short of the end.
  int64_t not_read = 0;
  // Sums NotRead over every node of the partial tree; returning kContinue from each step visits
  // all of them, giving the count that the status line must report.
  window->TreeModel()->Tree().WalkAll({}, [&](const TreeWalkItem& item) {
    not_read += item.node->Record->NotRead();
    return WalkStep::kContinue;
  });
  const QString status = window->StatusText();
  // The expected prefix is built from that same count and its plural: with not_read == 1 it is
  // "Scan cancelled: 1 folder not read (", and with 3 it is "Scan cancelled: 3 folders not read
  // (".
  EXPECT_TRUE(status.startsWith(QStringLiteral("Scan cancelled: %1 folder%2 not read (")
                                    .arg(not_read)
                                    .arg(not_read == 1 ? "" : "s")))
      << status.toStdString();
  EXPECT_FALSE(status.contains("complete", Qt::CaseInsensitive)) << status.toStdString();
  EXPECT_LT(window->findChild<QProgressBar*>("ProgressBar1")->value(), 100);
  // The controls come back for the next scan.
  EXPECT_TRUE(window->findChild<QPushButton*>("btnScan")->isVisible());
  EXPECT_FALSE(window->findChild<QPushButton*>("btnCancel")->isVisible());
  EXPECT_FALSE(window->ScanInProgress());
}

TEST_F(MainWindowTest, AMissingTargetSelectsNoSourceInsteadOfTheRoot) {
  auto window = Open();
  QSignalSpy finished(window.get(), &TfrmQuarvelMain::scanFinished);
  window->ScanPath(QString::fromStdString((Dir() / "no such folder").string()));
  // -1 means that no entry of the source list is selected.
  EXPECT_EQ(window->SourceList()->currentIndex(), -1);
  EXPECT_FALSE(window->StatusText().isEmpty());
  // Scan has nothing to read: the root file system is not scanned in the target's place.
  window->findChild<QPushButton*>("btnScan")->click();
  // Gives a scan that the click might start 100 ms to begin. No scanFinished and no scan in
  // progress show that the click did nothing, rather than scanning some other location.
  QTest::qWait(100);
  EXPECT_EQ(finished.count(), 0);
  EXPECT_FALSE(window->ScanInProgress());
}

TEST_F(MainWindowTest, AFailingSourceIsReportedInTheWindow) {
  fs::path garbage = Dir() / "broken.mft";
  // 3000 bytes of 'x' under a .mft name are content the reader cannot parse, so the scan reaches
  // its failure path.
  std::ofstream(garbage) << std::string(3000, 'x');
  auto window = Open();
  ScanAndWait(*window, garbage.string());
  EXPECT_TRUE(window->StatusText().startsWith("Error: ")) << window->StatusText().toStdString();
  // The error message names the source that failed, by its full path.
  EXPECT_TRUE(window->StatusText().contains(QString::fromStdString(garbage.string())));
  EXPECT_TRUE(window->StatusText().contains("Scan failed")) << window->StatusText().toStdString();
  EXPECT_FALSE(window->StatusText().contains("complete")) << window->StatusText().toStdString();
  // A source that failed adds no top-level row.
  EXPECT_EQ(window->TreeModel()->rowCount(), 0);
}

TEST_F(MainWindowTest, RescanRestoresExpandedAndSelectedFolders) {
  fs::path tree = Dir() / "data";
  fs::create_directories(tree / "a" / "b" / "c");
  std::ofstream(tree / "a" / "b" / "c" / "file.txt") << "x";
  auto window = Open();
  ScanAndWait(*window, tree.string());
  FolderTreeItemModel* model = window->TreeModel();
  QModelIndex b = model->FindNodeByPath(QString::fromStdString((tree / "a" / "b").string()));
  ASSERT_TRUE(b.isValid());
  window->TreeView()->expand(b);
  window->TreeView()->setCurrentIndex(b);

  // actScan scans the same source again. The index b belongs to the tree from before the rescan,
  // so the folder is found again by path through the same model.
  window->Action("actScan")->trigger();
  QSignalSpy finished(window.get(), &TfrmQuarvelMain::scanFinished);
  ASSERT_TRUE(finished.wait(60000));
  QModelIndex b_again = model->FindNodeByPath(QString::fromStdString((tree / "a" / "b").string()));
  ASSERT_TRUE(b_again.isValid());
  EXPECT_TRUE(window->TreeView()->isExpanded(b_again));
  EXPECT_TRUE(window->TreeView()->selectionModel()->isSelected(b_again));
}

TEST_F(MainWindowTest, FileViewListsTheScannedFilesLargestFirst) {
  fs::path tree = Dir() / "files";
  fs::create_directories(tree / "sub");
  // 10 bytes against 5000 make the size order unambiguous. large.bin sits in sub/, so the list
  // also has to take in files from nested folders.
  std::ofstream(tree / "small.txt") << std::string(10, 'x');
  std::ofstream(tree / "sub" / "large.bin") << std::string(5000, 'x');
  auto window = Open();
  ScanAndWait(*window, tree.string());
  window->findChild<QTabWidget*>("PageControl1")->setCurrentIndex(1);
  FileSearchPage* page = window->FilePage();
  // The list fills once the file type sweep has handed the sources over.
  auto listed = [page] { return page->Model()->rowCount() == 2; };
  // Waits up to 10 s for exactly two rows, because the list fills only after the file type sweep.
  ASSERT_TRUE(QTest::qWaitFor(listed, 10000)) << page->Model()->rowCount();
  // Row 0, column 0 holds the name. Largest first puts large.bin (5000 bytes) above small.txt (10
  // bytes).
  EXPECT_EQ(page->Model()->index(0, 0).data().toString(), "large.bin");
  // A new scan lets go of the listed records before they are freed, and lists the new ones.
  ScanAndWait(*window, tree.string());
  // After the second scan the list must again hold two rows, built from the new records.
  EXPECT_TRUE(QTest::qWaitFor(listed, 10000)) << page->Model()->rowCount();
}

TEST_F(MainWindowTest, TreemapIsDrawnAfterTheScanAndZoomsIntoTheSelectedFolder) {
  fs::path tree = Dir() / "map";
  fs::create_directories(tree / "big");
  fs::create_directories(tree / "small");
  // 40000 + 20000 bytes in big/ against 500 in small/ give big/ most of the map's area.
  std::ofstream(tree / "big" / "a.bin") << std::string(40000, 'x');
  std::ofstream(tree / "big" / "b.bin") << std::string(20000, 'x');
  std::ofstream(tree / "small" / "c.txt") << std::string(500, 'x');
  auto window = Open();
  window->resize(1000, 700);
  ScanAndWait(*window, tree.string());
  TreemapView* map = window->Treemap();
  // Waits up to 10 s until a layout exists and drawing has stopped, so the zoom below acts on a
  // finished map.
  ASSERT_TRUE(QTest::qWaitFor([map] { return map->HasLayout() && !map->Drawing(); }, 10000));
  QModelIndex big =
      window->TreeModel()->FindNodeByPath(QString::fromStdString((tree / "big").string()));
  ASSERT_TRUE(big.isValid());
  window->TreeView()->setCurrentIndex(big);
  // Zoom is enabled once a folder is the tree's current item.
  ASSERT_TRUE(window->Action("actZoom")->isEnabled());
  // The keypad's plus zooms; the tree does not take it as "expand".
  window->activateWindow();
  window->TreeView()->setFocus();
  // The key is sent straight to the tree view; the map zooming proves that the window's shortcut,
  // not the tree, handled it.
  QTest::keyClick(window->TreeView(), Qt::Key_Plus, Qt::KeypadModifier);
  EXPECT_TRUE(map->IsZoomed());
  EXPECT_TRUE(window->Action("actUnzoom")->isEnabled());
  // Resetting the tree expansion also clears the map's zoom.
  window->Action("actResetTreeExpansion")->trigger();
  EXPECT_FALSE(map->IsZoomed());
}

TEST_F(MainWindowTest, MultipleSourcesScanAsOneTopLevelNodeEach) {
  const fs::path first = Dir() / "first", second = Dir() / "second";
  fs::create_directories(first);
  fs::create_directories(second);
  std::ofstream(first / "a.txt") << std::string(100, 'x');
  std::ofstream(second / "b.txt") << std::string(300, 'x');
  // The INI lists two custom folders, numbered from 1, which the Select Multiple dialog then
  // offers by their paths.
  WriteIni("[CustomFolders]\nNumCustomFolders=2\nCustomFolder1=" + first.string() +
           "\nCustomFolder2=" + second.string() + "\n");
  auto window = Open();
  // Tick both user folders in the dialog as soon as it shows, then confirm.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<TfrmSelectMultiple*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    for (int row = 0; row < dialog->clbDrives->count(); ++row) {
      QListWidgetItem* item = dialog->clbDrives->item(row);
      const std::string text = item->text().toStdString();
      if (text == first.string() || text == second.string()) item->setCheckState(Qt::Checked);
    }
    dialog->btnOK->click();
  });
  QSignalSpy finished(window.get(), &TfrmQuarvelMain::scanFinished);
  window->Action("actSelectMultiple")->trigger();
  // The scan may end before trigger returns. Checking count first avoids waiting for a signal the
  // spy has already caught.
  ASSERT_TRUE(finished.count() > 0 || finished.wait(60000));
  // One top-level node per ticked folder.
  EXPECT_EQ(window->TreeModel()->rowCount(), 2);
  EXPECT_TRUE(window->StatusText().contains("Scan complete")) << window->StatusText().toStdString();
}

// A portable device shows its storage's figures before it is scanned, and the Select
// Multiple dialog offers it beside the folders.
TEST_F(MainWindowTest, APortableDeviceShowsItsSpaceAndIsOfferedInSelectMultiple) {
  // Installs a fake device layer for this test's scope. With 64000000000 total and 16000000000
  // free, used is 48000000000: 75 % used and 25 % free, as checked below.
  testing::ScopedDeviceLayer installed(testing::OnePhoneLayer(
      64000000000, 16000000000, {{1, kPortableStorageRoot, "song.mp3", false, 4000}}));
  const fs::path folder = Dir() / "folder";
  fs::create_directories(folder);
  std::ofstream(folder / "a.txt") << std::string(100, 'x');
  WriteIni("[CustomFolders]\nNumCustomFolders=1\nCustomFolder1=" + folder.string() + "\n");
  auto window = Open();

  // The device is listed in the source list by its name, "Phone", before any scan.
  const int device = window->SourceList()->findText("Phone");
  ASSERT_GE(device, 0);
  window->SourceList()->setCurrentIndex(device);
  auto label = [&](const char* name) {
    return window->findChild<QLabel*>(QString::fromLatin1(name))->text();
  };
  for (const char* name : {"lblTotalSpace", "lblSpaceFree", "lblSpaceUsed"}) {
    // Compared with Tr("n/a") so the check holds in whatever language is set.
    EXPECT_NE(label(name), Tr("n/a")) << name;
  }
  EXPECT_TRUE(label("lblSpaceUsedPerc").startsWith("(75"))
      << label("lblSpaceUsedPerc").toStdString();
  EXPECT_TRUE(label("lblSpaceFreePerc").startsWith("(25"))
      << label("lblSpaceFreePerc").toStdString();

  QStringList offered;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<TfrmSelectMultiple*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    for (int row = 0; row < dialog->clbDrives->count(); ++row) {
      QListWidgetItem* item = dialog->clbDrives->item(row);
      offered << item->text();
      // Only the phone and the folder are ticked; every other offered entry stays unticked.
      if (item->text() == "Phone" || item->text() == QString::fromStdString(folder.string())) {
        item->setCheckState(Qt::Checked);
      }
    }
    dialog->btnOK->click();
  });
  QSignalSpy finished(window.get(), &TfrmQuarvelMain::scanFinished);
  window->Action("actSelectMultiple")->trigger();
  ASSERT_TRUE(finished.count() > 0 || finished.wait(60000));
  EXPECT_TRUE(offered.contains("Phone")) << offered.join(", ").toStdString();
  EXPECT_EQ(window->TreeModel()->rowCount(), 2);
  EXPECT_TRUE(window->StatusText().contains("Scan complete")) << window->StatusText().toStdString();
}

TEST_F(MainWindowTest, SettingsAreNormalisedOnOpenAndSavedOnClose) {
  // decimalplaces=7 and enabledragdrop=2 lie outside their ranges, and fontsize is the obsolete
  // key. The history section holds two FI items and one plain item, and no FE count.
  WriteIni(
      "[frmQuarvelMain]\n"
      "decimalplaces=7\n"
      "enabledragdrop=2\n"
      "fontsize=9\n"
      "vst_header_SortColumn=2\n"
      "FormWidth=900\n"
      "FormHeight=600\n"
      "actDisplayMB_Checked=TRUE\n"
      "actDisplayDynamic_Checked=FALSE\n"
      "[history]\n"
      "numitemsFI=2\n"
      "searchFI1=*.jpg\n"
      "searchFI2=>1GB\n"
      "numitems=1\n"
      "search1=kept\n");
  {
    auto window = Open();
    EXPECT_EQ(window->width(), 900);
    EXPECT_TRUE(window->Action("actDisplayMB")->isChecked());
    SettingsFile ini(ini_path_);
    ini.Load();
    // Out-of-range values are written back normalised at once; the obsolete key goes.
    EXPECT_EQ(ini.ReadInteger(kMainSection, "decimalplaces", -1), 1);
    EXPECT_EQ(ini.ReadInteger(kMainSection, "enabledragdrop", -1), 0);
    EXPECT_FALSE(ini.HasKey(kMainSection, "fontsize"));
    // Sorting by name is not remembered.
    window->TreeModel()->sort(kColFolder, Qt::AscendingOrder);
    window->resize(1000, 640);
    // Closing saves the settings. The block's end then destroys the window before the file is read
    // again.
    window->close();
  }
  SettingsFile ini(ini_path_);
  ini.Load();
  // The sort column from the file is not written back after the tree was sorted by kColFolder.
  EXPECT_FALSE(ini.HasKey(kMainSection, "vst_header_SortColumn"));
  // The width from the resize to 1000, not the 900 read at open.
  EXPECT_EQ(ini.ReadInteger(kMainSection, "FormWidth", 0), 1000);
  EXPECT_EQ(ini.ReadString(kMainSection, "actDisplayMB_Checked"), "TRUE");
  EXPECT_EQ(ini.ReadInteger(kHistorySection, "numitemsFI", -1), 2);
  EXPECT_EQ(ini.ReadString(kHistorySection, "searchFI1"), "*.jpg");
  EXPECT_EQ(ini.ReadString(kHistorySection, "search1"), "kept");
  // The FE history, absent from the input, is written with a count of 0, while the FI and plain
  // histories keep their items.
  EXPECT_EQ(ini.ReadInteger(kHistorySection, "numitemsFE", -1), 0);
}

TEST_F(MainWindowTest, ResetConfigurationDeletesTheFileAndWritesNothingMore) {
  WriteIni("[frmQuarvelMain]\ndecimalplaces=2\n");
  auto window = Open();
  // The confirmation comes through the window's one question routine; answer it with Yes.
  QStringList asked;
  // Every question the window asks comes here; the handler records the text and answers Yes.
  window->SetMessageHandler(
      [&](const QString& text, QMessageBox::Icon, QMessageBox::StandardButtons) {
        asked << text;
        return static_cast<int>(QMessageBox::Yes);
      });
  int restarts = 0;
  // The restart handler only counts its calls.
  window->SetRestartHandler([&restarts] { ++restarts; });
  window->Action("actResetConfig")->trigger();
  EXPECT_EQ(asked.size(), 1);
  // The settings file is deleted as soon as the reset is confirmed.
  EXPECT_FALSE(fs::exists(ini_path_));
  EXPECT_EQ(restarts, 1);
  // Closing the window writes nothing once the configuration was reset.
  window->close();
  // Still absent after close, so closing does not save the settings again.
  EXPECT_FALSE(fs::exists(ini_path_));
}

TEST_F(MainWindowTest, LanguageSwitchRecaptionsTheWindowAndKeepsTheSelection) {
  // A small catalogue made for the test: German captions for two texts.
  fs::path locale = Dir() / "locale" / "de" / "LC_MESSAGES";
  fs::create_directories(locale);
  // A PO file with a UTF-8 header and two messages, the second keyed by its own msgid text.
  std::ofstream(Dir() / "de.po")
      << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
         "msgid \"Scan\"\nmsgstr \"Scannen\"\n\n"
         "msgid \"CSV 文件\"\nmsgstr \"CSV-Datei\"\n";
  // msgfmt compiles it to locale/de/LC_MESSAGES/default.mo. The command must be on the path, and a
  // nonzero exit stops the test.
  ASSERT_EQ(std::system(
                ("msgfmt -o " + (locale / "default.mo").string() + " " + (Dir() / "de.po").string())
                    .c_str()),
            0);
  auto window = Open();
  QComboBox* sources = window->SourceList();
  // The last entry of the source list is the file list entry.
  const int csv_row = sources->count() - 1;
  sources->setCurrentIndex(csv_row);
  SetTranslationLanguage((Dir() / "locale").string(), "de");
  // The language switch only recaptions the window once DoFormLocalisation(true) runs.
  window->DoFormLocalisation(true);
  EXPECT_EQ(window->findChild<QPushButton*>("btnScan")->text(), "Scannen");
  // The list is built again from the mounts of the moment, which other tests running beside
  // this one may change: the file list entry stays the last one and stays selected.
  EXPECT_EQ(sources->currentIndex(), sources->count() - 1);
  // The translated caption is shown inside angle brackets.
  EXPECT_EQ(sources->currentText(), "<CSV-Datei>");
  // Sets the language back to "en" so that later tests in the same process see English captions.
  SetTranslationLanguage((Dir() / "locale").string(), "en");
}

}  // namespace
}  // namespace quarvel
