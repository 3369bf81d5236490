/*
 * Tests the language dialog against a fixture folder of catalogue subfolders, created fresh for
 * each test and removed after it. SetupLanguages takes the current code and the folder and fills
 * cbLanguage from the subfolders; OK or Cancel then decides what SelectedLanguageCode returns.
 */
#include "gui/dialogs/language_dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "core/i18n/translate.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

// A catalogue folder with de, zh_CN, xx and a hidden folder.
class LanguageDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps runs of separate test processes apart, and remove_all clears whatever
    // an interrupted earlier run left.
    folder = fs::temp_directory_path() / ("quarvel-langdlg-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    for (const char* name : {"de", "zh_CN", "xx", ".cache"}) fs::create_directories(folder / name);
  }
  void TearDown() override { fs::remove_all(folder); }

  // Returns the combo's texts in display order, so the expectations compare order as well as
  // content.
  QStringList Items(const TfrmSelectLanguage& dialog) const {
    QStringList items;
    for (int i = 0; i < dialog.cbLanguage->count(); ++i) items << dialog.cbLanguage->itemText(i);
    return items;
  }

  fs::path folder;
};

TEST_F(LanguageDialogTest, ListsTheFoldersAndPreselectsTheCurrentCode) {
  TfrmSelectLanguage dialog;
  dialog.SetupLanguages("zh_CN", folder.string());
  // The hidden .cache folder is not listed, and xx appears only as its bare code.
  EXPECT_EQ(Items(dialog), (QStringList{"Deutsch (de)", "(xx)", "简体中文 (zh_CN)"}));
  EXPECT_EQ(dialog.cbLanguage->currentText(), "简体中文 (zh_CN)");
  EXPECT_EQ(dialog.cbLanguage->itemData(0).toInt(), 32);
  EXPECT_EQ(dialog.cbLanguage->itemData(1).toInt(), -1);
  EXPECT_TRUE(dialog.btnOK->isDefault());
  for (QWidget* w : std::initializer_list<QWidget*>{dialog.lblLanguage, dialog.cbLanguage,
                                                    dialog.btnOK, dialog.btnCancel}) {
    EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
  }
}

TEST_F(LanguageDialogTest, OkStoresTheChosenCodeCancelNothing) {
  struct Case {
    QString pick;
    bool ok;
    std::string code;
    QDialog::DialogCode result;
  } cases[] = {
      {"(xx)", true, "xx", QDialog::Accepted},
      {"Deutsch (de)", true, "de", QDialog::Accepted},
      {"简体中文 (zh_CN)", true, "zh_CN", QDialog::Accepted},
      {"Deutsch (de)", false, "", QDialog::Rejected},
  };
  for (const Case& c : cases) {
    TfrmSelectLanguage dialog;
    dialog.SetupLanguages("de", folder.string());
    // The Cancel case picks de but expects an empty code, so the selection alone stores nothing.
    dialog.cbLanguage->setCurrentIndex(dialog.cbLanguage->findText(c.pick));
    QTest::mouseClick(c.ok ? dialog.btnOK : dialog.btnCancel, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), c.result) << c.pick.toStdString();
    EXPECT_EQ(dialog.SelectedLanguageCode(), c.code) << c.pick.toStdString();
  }
}

TEST_F(LanguageDialogTest, MissingFolderGivesAnEmptyListAndAnEmptyCode) {
  TfrmSelectLanguage dialog;
  dialog.SetupLanguages("de", (folder / "missing").string());
  EXPECT_EQ(dialog.cbLanguage->count(), 0);
  // Even with nothing to choose, OK still accepts the dialog.
  QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.SelectedLanguageCode(), "");
}

TEST_F(LanguageDialogTest, CaptionsAreTranslated) {
  SetTranslationLanguage(DefaultLocaleFolder(), "en");
  // The dialog is built while English is set and checked after the language is reset, so its
  // captions are taken at construction.
  TfrmSelectLanguage dialog;
  SetTranslationLanguage(DefaultLocaleFolder(), "");
  EXPECT_EQ(dialog.windowTitle(), "Language");
  EXPECT_EQ(dialog.btnOK->text(), "OK");
  EXPECT_EQ(dialog.btnCancel->text(), "Cancel");
}

}  // namespace
}  // namespace quarvel
