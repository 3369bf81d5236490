/*
 * Tests the colours dialog against a settings file seeded for each test in its own temporary
 * folder. Each test builds TfrmSetColors over the loaded SettingsFile, drives its controls through
 * QTest or direct calls, and checks the widgets, the edited colours and what is written back. The
 * fixture sets the translation language and the theme before each test, and the theme again after,
 * because both are process-wide and would otherwise carry over from one test to the next. Answers
 * to the colour picker are queued on a zero-delay timer so that they run inside the modal picker's
 * own event loop.
 */
#include "gui/dialogs/colors_dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "core/i18n/translate.h"

#include "core/app/treemap_color_settings.h"
#include "gui/dialogs/color_swatch_button.h"
#include "gui/system/theme.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

class ColorsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // English texts, whatever language an earlier test left behind.
    SetTranslationLanguage(std::string(QUARVEL_BINARY_DIR) + "/locale", "en");
    // The folder name joins the process id and the test name, so separate tests and concurrent
    // runs do not share a settings file.
    dir_ = fs::temp_directory_path() /
           ("quarvel-colors-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything an earlier run with the same process id and test name left behind, so the
    // seed starts from an empty folder.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ini_path_ = (dir_ / "Quarvel3.ini").string();
    // A light theme, colouring by extension, a changed colour and group.
    SettingsFile seed(ini_path_);
    seed.WriteInteger(kMainSection, "uitheme", 1);
    seed.WriteBool(kMainSection, "treemapcolorbysize", false);
    seed.WriteInteger(kMainSection, "color4", RGBColor(1, 2, 3));
    seed.WriteString(kMainSection, "tmfileextensions2", "mkv,avi");
    // The seed is written through a separate SettingsFile and saved, so the dialog under test must
    // read these values from disk, as ShowsTheStoredSettings checks control by control.
    ASSERT_TRUE(seed.Save());
    // Every dialog in these tests reads from this object and, on OK, writes through it; the theme
    // test reads it back directly, while the OK test reloads the file from disk.
    ini_ = std::make_unique<SettingsFile>(ini_path_);
    ini_->Load();
    // The application palette is global, so applying the stored light theme here gives the theme
    // test the light palette it asserts on first, whatever an earlier test previewed.
    SetupQuarvelTheme(1);
  }
  void TearDown() override {
    // Restores the light theme after tests that preview or store the dark one.
    SetupQuarvelTheme(1);
    fs::remove_all(dir_);
  }

  std::string IniText() const {
    // Reads the raw bytes, so the cancel case can prove the file is untouched rather than merely
    // equal after parsing.
    std::ifstream in(ini_path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
  std::string ini_path_;
  std::unique_ptr<SettingsFile> ini_;
};

TEST_F(ColorsDialogTest, ShowsTheStoredSettings) {
  TfrmSetColors dialog(*ini_);
  // Index 1 matches the seeded uitheme value of 1.
  EXPECT_EQ(dialog.cbTheme->currentIndex(), 1);
  EXPECT_TRUE(dialog.rbExtension->isChecked());
  EXPECT_EQ(dialog.clPalette[4]->Color(), QColor(1, 2, 3));
  EXPECT_EQ(dialog.edExt[1]->text(), "mkv,avi");
  // Only group 1 was seeded, so group 0 must still show its default text.
  EXPECT_EQ(dialog.edExt[0]->text().toStdString(), DefaultTreemapFileExtensions()[0]);
  EXPECT_FALSE(dialog.edExt[12]->isVisibleTo(&dialog));
  EXPECT_EQ(dialog.windowTitle(), "Colors");
}

TEST_F(ColorsDialogTest, OkStoresEverythingAndCancelNothing) {
  // Cancel runs first with exactly the same edits as the later OK pass, so the file comparison
  // shows that none of them reached the disk before OK stores them.
  for (const bool ok : {false, true}) {
    const std::string before = IniText();
    TfrmSetColors dialog(*ini_);
    dialog.rbSize->setChecked(true);  // the groups are disabled, yet their texts are kept
    dialog.edExt[2]->setText("png,webp");
    QTest::mouseClick(dialog.btnColorBlind, Qt::LeftButton);
    dialog.cbTheme->setCurrentIndex(0);
    QTest::mouseClick(ok ? dialog.btnOK : dialog.btnCancel, Qt::LeftButton);

    // A fresh object loaded from disk, so the checks see what was saved, not what ini_ holds in
    // memory.
    SettingsFile stored(ini_path_);
    stored.Load();
    const TreemapColorSettings colors = LoadTreemapColors(stored);
    if (!ok) {
      EXPECT_EQ(dialog.result(), QDialog::Rejected);
      EXPECT_EQ(IniText(), before);
      EXPECT_FALSE(dialog.Colors().bColorBySize);  // still what was loaded
      continue;
    }
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Index 0 chosen in the combo box above is stored as uitheme 0.
    EXPECT_EQ(stored.ReadInteger(kMainSection, "uitheme", -1), 0);
    EXPECT_TRUE(colors.bColorBySize);
    EXPECT_EQ(colors.tm_pallete, ColorBlindTreemapPalette());
    EXPECT_EQ(colors.tm_fileextensions[1], "mkv,avi");
    EXPECT_EQ(colors.tm_fileextensions[2], "png,webp");
    EXPECT_EQ(dialog.UITheme(), 0);
    EXPECT_EQ(dialog.Colors().tm_pallete, colors.tm_pallete);
    EXPECT_EQ(dialog.Colors().tm_fileextensions, colors.tm_fileextensions);
  }
}

TEST_F(ColorsDialogTest, PresetsReplaceThePaletteOrTheGroups) {
  TfrmSetColors dialog(*ini_);
  // The two defaults are told apart by their captions, not only by their tooltips.
  EXPECT_NE(dialog.btnDefault->text(), dialog.btnDefaultExt->text());
  QTest::mouseClick(dialog.btnColorBlind, Qt::LeftButton);
  EXPECT_EQ(dialog.EditedColors().tm_pallete, ColorBlindTreemapPalette());
  // Spot checks of the first and last swatches after the colour-blind preset.
  EXPECT_EQ(dialog.clPalette[0]->Color(), QColor(136, 204, 238));
  EXPECT_EQ(dialog.clPalette[12]->Color(), QColor(32, 32, 32));
  QTest::mouseClick(dialog.btnDefault, Qt::LeftButton);
  EXPECT_EQ(dialog.EditedColors().tm_pallete, DefaultTreemapPalette());

  // A changed text in the last group shows that the defaults button resets every group, including
  // the seeded group 1.
  dialog.edExt[12]->setText("left over");
  QTest::mouseClick(dialog.btnDefaultExt, Qt::LeftButton);
  EXPECT_EQ(dialog.EditedColors().tm_fileextensions, DefaultTreemapFileExtensions());
}

TEST_F(ColorsDialogTest, ExtensionListsAreEditableOnlyWhenColouringByGroup) {
  TfrmSetColors dialog(*ini_);
  // Size first, then extension, so re-enabling is checked after disabling and not only in the
  // initial state.
  for (const bool by_size : {true, false}) {
    (by_size ? dialog.rbSize : dialog.rbExtension)->setChecked(true);
    EXPECT_EQ(dialog.edExt[0]->isEnabled(), !by_size);
    EXPECT_EQ(dialog.edExt[11]->isEnabled(), !by_size);
    EXPECT_EQ(dialog.btnDefaultExt->isEnabled(), !by_size);
    // The palette default stays usable in both colouring modes.
    EXPECT_TRUE(dialog.btnDefault->isEnabled());
  }
}

// Answers the next modal colour picker: picks `colour`, or cancels when it is invalid.
void AnswerColorPicker(const QColor& colour) {
  // The lambda runs only once the event loop turns, which happens inside the modal picker opened
  // by the click that follows; qWaitFor then waits for that picker to become active.
  QTimer::singleShot(0, [colour] {
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }));
    auto* picker = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(picker, nullptr);
    // An invalid QColor, such as a default-constructed one, means cancel.
    if (!colour.isValid()) {
      picker->reject();
      return;
    }
    picker->setCurrentColor(colour);
    picker->accept();
  });
}

TEST_F(ColorsDialogTest, ASwatchOpensThePickerForItsEntry) {
  TfrmSetColors dialog(*ini_);
  // Queued before the click, because the click does not return until the picker has been answered.
  AnswerColorPicker(QColor(10, 20, 30));
  QTest::mouseClick(dialog.clPalette[6], Qt::LeftButton);
  EXPECT_EQ(dialog.clPalette[6]->Color(), QColor(10, 20, 30));
  // The edited palette holds the same colour as an RGBColor value.
  EXPECT_EQ(dialog.EditedColors().tm_pallete[6], RGBColor(10, 20, 30));

  AnswerColorPicker(QColor());  // cancelled: the entry keeps its colour
  QTest::mouseClick(dialog.clPalette[6], Qt::LeftButton);
  EXPECT_EQ(dialog.clPalette[6]->Color(), QColor(10, 20, 30));
}

TEST_F(ColorsDialogTest, TheThemeIsPreviewedAndPutBackOnCancel) {
  ASSERT_FALSE(IsDarkPalette(QApplication::palette()));
  {
    TfrmSetColors dialog(*ini_);
    // Index 2 is applied to the application palette at once, before OK or Cancel is pressed.
    dialog.cbTheme->setCurrentIndex(2);
    EXPECT_TRUE(IsDarkPalette(QApplication::palette()));
    // Escape rejects the dialog, which must put the light palette back.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(IsDarkPalette(QApplication::palette()));
  }
  TfrmSetColors dialog(*ini_);
  dialog.cbTheme->setCurrentIndex(2);
  QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
  EXPECT_TRUE(IsDarkPalette(QApplication::palette()));
  // OK writes through ini_, the object the dialog was built on, so the stored theme can be read
  // from it directly.
  EXPECT_EQ(ini_->ReadInteger(kMainSection, "uitheme", -1), 2);
}

TEST_F(ColorsDialogTest, EveryControlIsNamedForAccessibilityTools) {
  TfrmSetColors dialog(*ini_);
  int controls = 0;
  for (QWidget* w : dialog.findChildren<QWidget*>()) {
    // Only controls a keyboard user can reach are counted: hidden widgets and those without tab
    // focus are skipped.
    if (!w->isVisibleTo(&dialog) || !(w->focusPolicy() & Qt::TabFocus)) continue;
    ++controls;
    EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
  }
  // The lower bound keeps the loop from passing vacuously if the filter matched nothing.
  EXPECT_GT(controls, 6);
}

}  // namespace
}  // namespace quarvel
