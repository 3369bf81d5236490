/*
 * Tests the treemap export dialog and two free helpers it relies on: reading a size preset caption
 * and adding a default extension. The fixture builds one small scanned tree in its own temporary
 * folder, with its own settings file. Each dialog test builds the dialog from that settings file,
 * a session and a scene, fills the width, height and file-name fields, presses Save and, where an
 * export runs, waits for it to end. Outcomes are read from the written PNG's pixels, the status
 * label, the dialog result and the keys found in the settings file on disk, which refused and
 * cancelled exports must leave empty.
 */
#include "gui/dialogs/treemap_export_dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "core/i18n/translate.h"

#include "core/platform/output_file.h"
#include "gui/session/scan_session.h"
#include "image/treemap_image.h"
#include "support/record_tree.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

// Every case starts from 100x50 so untouched values show. "abcx200" shows that each side is read
// on its own and a bad side keeps its old value. "1920" has no x, so the parse reports failure and
// changes neither side.
TEST(ExportSizePreset, TakesTheNumbersAroundTheFirstX) {
  struct Case {
    const char* caption;
    bool parsed;
    int width, height;
  } cases[] = {
      {"7680x4320", true, 7680, 4320},
      {"&1280x720", true, 1280, 720},  // a menu may carry a mnemonic
      {"abcx200", true, 100, 200},     // a part that is no number keeps the current value
      {"1920", false, 100, 50},        // no "x": nothing changes
  };
  for (const Case& c : cases) {
    // Reset for each case, because the parser writes its results through these references.
    int width = 100, height = 50;
    EXPECT_EQ(ParseSizePreset(QString::fromUtf8(c.caption), width, height), c.parsed) << c.caption;
    EXPECT_EQ(width, c.width) << c.caption;
    EXPECT_EQ(height, c.height) << c.caption;
  }
}

// An uppercase ".PNG" already counts as an extension and is kept, while a dot inside a folder name
// ("v1.2") does not count, so that path still gets ".png".
TEST(ExportFileName, AddsPngOnlyWhenTheNameHasNoExtension) {
  EXPECT_EQ(ExportFileNameWithExtension("/tmp/map"), "/tmp/map.png");
  EXPECT_EQ(ExportFileNameWithExtension("/tmp/map.PNG"), "/tmp/map.PNG");
  EXPECT_EQ(ExportFileNameWithExtension("/tmp/v1.2/map"), "/tmp/v1.2/map.png");
}

// One source: a folder with a subfolder and files of three extensions.
class TreemapExportDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // English texts, whatever language an earlier test left behind.
    SetTranslationLanguage(std::string(QUARVEL_BINARY_DIR) + "/locale", "en");
    // The folder name joins the process id and the current test's name, so concurrent runs and
    // separate tests never share files. The remove_all before creating it clears anything an
    // aborted earlier run left behind.
    dir_ = fs::temp_directory_path() /
           ("quarvel-export-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The settings file sits inside the per-test folder, so TearDown deletes it and the stored-key
    // checks only see what this test wrote.
    ini_path_ = (dir_ / "Quarvel3.ini").string();
    ini_ = std::make_unique<SettingsFile>(ini_path_);

    // Documents holds 600000 and 200000 bytes and the root holds a 1200000-byte file, which gives
    // the treemap three extensions and one nested level to draw.
    PMFT_RECORD docs = tree_.Folder(tree_.root, u"Documents");
    tree_.File(docs, u"report.doc", 600000, 600000);
    tree_.File(docs, u"notes.txt", 200000, 200000);
    tree_.File(tree_.root, u"movie.mkv", 1200000, 1200000);
    tree_.Finish();
    model_.LoadRoots({tree_.root});
  }
  void TearDown() override {
    // Clears the protected-input list so a path protected by one test cannot make the next test's
    // save fail.
    ClearProtectedInputs();
    fs::remove_all(dir_);
  }

  // The scene has the model, the tree's one record set as its only source, and the three
  // extensions used by the tree at the front of the extension list.
  TreemapExportScene Scene() {
    TreemapExportScene scene;
    scene.model = &model_;
    scene.sources = {&tree_.files};
    scene.ext_sizes_top12 = {u".mkv", u".doc", u".txt"};
    // The extension list always has 12 entries, so the unused slots are padded with "*".
    scene.ext_sizes_top12.resize(12, u"*");
    return scene;
  }

  // Sets the fields directly. Nothing is checked until Save is pressed, so invalid text can be
  // entered here.
  static void Fill(TfrmExportTreemap& dialog, const QString& width, const QString& height,
                   const std::string& file) {
    dialog.edWidth->setText(width);
    dialog.edHeight->setText(height);
    dialog.edFileName->setText(QString::fromStdString(file));
  }

  // Presses Save and waits until the export has ended one way or the other.
  static void SaveAndWait(TfrmExportTreemap& dialog) {
    QTest::mouseClick(dialog.btnSave, Qt::LeftButton);
    // qWaitFor runs the event loop, so the export's completion is delivered to the dialog. The
    // wait gives up after 20 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.Exporting(); }, 20000));
  }

  static std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Binary mode, so the content is compared byte for byte with "old".
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Re-reads the file from disk with a fresh SettingsFile, so only keys that were actually saved
  // count. Finding any one of the three keys means the dialog stored its choices.
  bool IniHasExportKeys() const {
    SettingsFile stored(ini_path_);
    stored.Load();
    return stored.HasKey(kExportTreemapSection, "edWidth_Text") ||
           stored.HasKey(kExportTreemapSection, "edHeight_Text") ||
           stored.HasKey(kExportTreemapSection, "cbShadesofGray_Checked");
  }

  fs::path dir_;
  std::string ini_path_;
  std::unique_ptr<SettingsFile> ini_;
  testing::RecordTree tree_{u"/data"};
  FolderTreeModel model_;
  ScanSession session_;
};

TEST_F(TreemapExportDialogTest, WritesThePngAtTheChosenSizeAndRemembersTheChoices) {
  const fs::path out = dir_ / "maps" / "tree";  // missing folder; ".png" is added
  {
    // The dialog lives in its own block, so it is destroyed before the PNG and the stored settings
    // are checked.
    TfrmExportTreemap dialog(*ini_, session_, Scene());
    EXPECT_EQ(dialog.edWidth->text(), "1920");  // defaults before anything was stored
    EXPECT_EQ(dialog.edHeight->text(), "1080");
    Fill(dialog, "321", "203", out.string());
    dialog.cbShadesofGray->setChecked(true);
    // The spy is created before Save. It should record exactly two emissions: true when the export
    // starts and false when it ends.
    QSignalSpy running(&dialog, &TfrmExportTreemap::exportRunning);
    SaveAndWait(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << dialog.lblStatus->text().toStdString();
    EXPECT_EQ(dialog.WrittenFile().toStdString(), out.string() + ".png");
    ASSERT_EQ(running.count(), 2);
    EXPECT_TRUE(running.at(0).at(0).toBool());
    EXPECT_FALSE(running.at(1).at(0).toBool());
  }
  QImage image;
  ASSERT_TRUE(image.load(QString::fromStdString(out.string() + ".png")));
  EXPECT_EQ(image.size(), QSize(321, 203));
  // Grey mode: cushions, frames, background and labels are all shades of grey.
  int coloured = 0;
  // A pixel whose red, green and blue differ is not grey. One such pixel would mean colour got
  // into the image in grey mode.
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() != c.green() || c.green() != c.blue()) ++coloured;
    }
  }
  EXPECT_EQ(coloured, 0);

  // Stored on disk, and shown again by the next dialog.
  SettingsFile stored(ini_path_);
  stored.Load();
  // The values are read back from the reloaded file, not from the live SettingsFile object the
  // dialog wrote to.
  EXPECT_EQ(stored.ReadString(kExportTreemapSection, "edWidth_Text"), "321");
  EXPECT_EQ(stored.ReadString(kExportTreemapSection, "edHeight_Text"), "203");
  EXPECT_TRUE(stored.ReadBool(kExportTreemapSection, "cbShadesofGray_Checked", false));
  // A second dialog built from the reloaded file must show the stored values in place of the
  // 1920x1080 defaults.
  TfrmExportTreemap again(stored, session_, Scene());
  EXPECT_EQ(again.edWidth->text(), "321");
  EXPECT_EQ(again.edHeight->text(), "203");
  EXPECT_TRUE(again.cbShadesofGray->isChecked());
}

// Without grey mode the dialog's image is the headless export of the same tree, shaded at
// full resolution, pixel for pixel.
TEST_F(TreemapExportDialogTest, MatchesTheHeadlessImageOfTheSameTree) {
  // Grey mode is left unchecked here, so the dialog's defaults are what is compared.
  const fs::path out = dir_ / "dialog.png";
  TfrmExportTreemap dialog(*ini_, session_, Scene());
  Fill(dialog, "200", "120", out.string());
  SaveAndWait(dialog);
  ASSERT_EQ(dialog.result(), QDialog::Accepted) << dialog.lblStatus->text().toStdString();

  TreemapImageRequest headless;
  headless.model = &model_;
  headless.sources = {&tree_.files};
  headless.ext_sizes_top12 = Scene().ext_sizes_top12;
  headless.width = 200;
  headless.height = 120;
  // Allocated sizes with full, non-fast drawing are the settings the dialog's default export is
  // expected to match.
  headless.show_allocated = true;
  headless.fast_draw = false;
  headless.output_path = (dir_ / "headless.png").string();
  std::string error;
  ASSERT_TRUE(RenderTreemapPng(headless, error)) << error;

  QImage image, expected;
  ASSERT_TRUE(image.load(QString::fromStdString(out.string())));
  ASSERT_TRUE(expected.load(QString::fromStdString(headless.output_path)));
  // QImage equality compares size, format and every pixel, so a single differing pixel fails the
  // test.
  EXPECT_EQ(image, expected);
  int coloured = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() != c.green() || c.green() != c.blue()) ++coloured;
    }
  }
  // 200x120 is 24000 pixels, so more than 12000 must be coloured. This shows that grey mode is off
  // by default.
  EXPECT_GT(coloured, image.width() * image.height() / 2);
}

TEST_F(TreemapExportDialogTest, InvalidChoicesAreRefusedWithAReason) {
  const std::string out = (dir_ / "map.png").string();
  const fs::path folder = dir_ / "folder.png";
  // A folder whose name ends in ".png" passes the name check but cannot be replaced as a file.
  fs::create_directories(folder);
  struct Case {
    const char* width;
    const char* height;
    std::string file;
    const char* reason;
  } cases[] = {
      {"0", "1080", out, "whole numbers from 1 to 32767"},
      {"", "1080", out, "whole numbers from 1 to 32767"},
      {"40000", "10", out, "whole numbers from 1 to 32767"},
      {"20000", "20000", out, "at most 132,710,400 pixels"},
      {"320", "200", "   ", "Choose a file name"},
      {"320", "200", folder.string(), "Error: "},  // a folder is no file to replace
  };
  // Each case gets a new dialog. A refusal happens during the click itself, so no export is
  // running right after it.
  for (const Case& c : cases) {
    TfrmExportTreemap dialog(*ini_, session_, Scene());
    Fill(dialog, c.width, c.height, c.file);
    QTest::mouseClick(dialog.btnSave, Qt::LeftButton);
    EXPECT_FALSE(dialog.Exporting()) << c.width << "x" << c.height;
    EXPECT_NE(dialog.result(), QDialog::Accepted) << c.width << "x" << c.height;
    // For example, 20000x20000 keeps each side within 1 to 32767, but its 400,000,000 pixels
    // exceed the pixel limit named in the message.
    EXPECT_TRUE(dialog.lblStatus->text().contains(c.reason))
        << c.width << "x" << c.height << ": " << dialog.lblStatus->text().toStdString();
  }
  // After every refusal, no PNG exists and no keys are stored: choices are only saved with a
  // written file.
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(IniHasExportKeys());
}

TEST_F(TreemapExportDialogTest, AnExistingFileIsReplacedOnlyWhenConfirmedAndNeverAnInput) {
  const fs::path existing = dir_ / "old.png";
  // The text "old" marks the file, so the test can tell whether it was replaced.
  std::ofstream(existing) << "old";
  struct Case {
    bool protect;
    bool confirm;
    bool written;
  } cases[] = {{false, false, false}, {true, true, false}, {false, true, true}};
  for (const Case& c : cases) {
    // Reset on every round, so the protection set by the second case does not carry into the
    // third.
    ClearProtectedInputs();
    if (c.protect) ProtectInput(existing.string());
    TfrmExportTreemap dialog(*ini_, session_, Scene());
    int asked = 0;
    // Replaces the question box. It counts how often it is asked and answers with the case's
    // choice.
    dialog.confirm_overwrite = [&](const QString&) {
      ++asked;
      return c.confirm;
    };
    Fill(dialog, "64", "48", existing.string());
    SaveAndWait(dialog);
    // A scanned input is refused before anyone is asked.
    EXPECT_EQ(asked, c.protect ? 0 : 1) << c.protect << c.confirm;
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.written) << c.protect << c.confirm;
    if (c.protect) {
      EXPECT_TRUE(dialog.lblStatus->text().startsWith("Error: "));
    }
    // The file still reads "old" exactly when nothing was written.
    EXPECT_EQ(ReadAll(existing) == "old", !c.written) << c.protect << c.confirm;
  }
}

TEST_F(TreemapExportDialogTest, CancelStopsARunningExportAndThenClosesWithoutStoring) {
  const fs::path out = dir_ / "new" / "big.png";
  TfrmExportTreemap dialog(*ini_, session_, Scene());
  // At 7680x4320 the export is still running when the click returns, which leaves time to cancel
  // it.
  Fill(dialog, "7680", "4320", out.string());
  QTest::mouseClick(dialog.btnSave, Qt::LeftButton);
  ASSERT_TRUE(dialog.Exporting());
  EXPECT_TRUE(dialog.pbExport->isVisibleTo(&dialog));
  EXPECT_FALSE(dialog.btnSave->isEnabled());

  // The first Cancel stops the export and keeps the dialog open.
  QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
  EXPECT_FALSE(dialog.Exporting());
  // A result of 0 means the dialog has been neither accepted nor rejected, so it is still open.
  EXPECT_EQ(dialog.result(), 0);
  EXPECT_EQ(dialog.lblStatus->text(), "Cancelled");
  EXPECT_TRUE(dialog.btnSave->isEnabled());
  // Neither the file, nor its temporary file, nor the folder made for it is left.
  EXPECT_FALSE(fs::exists(out.parent_path()));

  // The second closes it; nothing was stored.
  QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
  // The second Cancel, pressed with no export running, rejects the dialog.
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_FALSE(IniHasExportKeys());
}

// The preset menu has seven entries. Triggering one parses its caption into the two size fields:
// the last gives 7680x4320 and the first 1024x768.
TEST_F(TreemapExportDialogTest, PresetsFillTheSizeFields) {
  TfrmExportTreemap dialog(*ini_, session_, Scene());
  QList<QAction*> presets = dialog.PopupMenu1->actions();
  ASSERT_EQ(presets.size(), 7);
  presets.last()->trigger();
  EXPECT_EQ(dialog.edWidth->text(), "7680");
  EXPECT_EQ(dialog.edHeight->text(), "4320");
  presets.first()->trigger();
  EXPECT_EQ(dialog.edWidth->text(), "1024");
  EXPECT_EQ(dialog.edHeight->text(), "768");
}

// The free-space box takes its initial state from the scene. Once a zoom root is set to the first
// top-level node, it is disabled.
TEST_F(TreemapExportDialogTest, AZoomedTreemapOffersNoFreeSpace) {
  TreemapExportScene scene = Scene();
  scene.show_free_space = true;
  TfrmExportTreemap plain(*ini_, session_, scene);
  EXPECT_TRUE(plain.cbShowFreeSpace->isChecked());
  EXPECT_TRUE(plain.cbShowFreeSpace->isEnabled());
  scene.zoom_root = model_.Data(model_.TopLevel(0));
  TfrmExportTreemap zoomed(*ini_, session_, scene);
  EXPECT_FALSE(zoomed.cbShowFreeSpace->isEnabled());
}

// Only visible widgets reachable with Tab are counted. Requiring more than six keeps the check
// from passing on an empty or hidden dialog.
TEST_F(TreemapExportDialogTest, EveryControlIsNamedForAccessibilityTools) {
  TfrmExportTreemap dialog(*ini_, session_, Scene());
  int controls = 0;
  for (QWidget* w : dialog.findChildren<QWidget*>()) {
    if (!w->isVisibleTo(&dialog) || !(w->focusPolicy() & Qt::TabFocus)) continue;
    ++controls;
    EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
  }
  EXPECT_GT(controls, 6);
}

}  // namespace
}  // namespace quarvel
