/*
 * Tests TfrmSelectMultiple, the dialog that lists source entries, then the custom folders stored
 * in a SettingsFile, each with a tick box. It keeps ticks across reloads and refuses OK when one
 * ticked path lies inside another on the same file system. User folders can be added and removed,
 * and they are written to the file only on OK. The dialog's show_warning and pick_folder hooks are
 * replaced, so warnings are collected and the picked folder is fixed without a user.
 * PathLiesInside is checked directly.
 */
#include "gui/dialogs/select_multiple_dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "core/i18n/translate.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

// Two mounted file systems (/ and /home mounted inside it), an unmounted NTFS device, a user
// folder the source list already shows, and a fixed entry the dialog leaves out.
std::vector<SourceEntry> Sources() {
  // The kSourceKindSelectMultiple entry must not become a row, as the expected rows show.
  return {
      {"/", kSourceKindDrive, "/", "/dev/sda1", "ext4", {}},
      {"/home", kSourceKindDrive, "/home", "/dev/sda2", "ext4", {}},
      {"[sdb1] NTFS", kSourceKindNtfsDrive, "/dev/sdb1", "/dev/sdb1", "ntfs", {}},
      {"/srv/data", kSourceKindUserFolder, "/srv/data", "", "", {}},
      {"选择多个", kSourceKindSelectMultiple, "", "", "", {}},
  };
}

class SelectMultipleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // English is selected so the warning texts match the literals below. TearDown clears the
    // language again.
    SetTranslationLanguage(std::string(QUARVEL_BINARY_DIR) + "/locale", "en");
    // The process id keeps concurrent test runs from sharing a file, and removing it first drops
    // anything left by an earlier run.
    path_ = fs::temp_directory_path() / ("quarvel-selmulti-" + std::to_string(::getpid()) + ".ini");
    fs::remove(path_);
    ini_ = std::make_unique<SettingsFile>(path_.string());
    // A stored folder the list shows already and one it does not.
    ini_->WriteInteger(kCustomFoldersSection, "NumCustomFolders", 3);
    ini_->WriteString(kCustomFoldersSection, "CustomFolder1", "/srv/data");
    ini_->WriteString(kCustomFoldersSection, "CustomFolder2", "");
    ini_->WriteString(kCustomFoldersSection, "CustomFolder3", "/home/me/photos");
    dialog_ = std::make_unique<TfrmSelectMultiple>(*ini_);
    dialog_->show_warning = [this](const QString& text) { warnings_ << text; };
    dialog_->LoadList(Sources());
  }
  void TearDown() override {
    dialog_.reset();
    fs::remove(path_);
    SetTranslationLanguage(std::string(QUARVEL_BINARY_DIR) + "/locale", "");
  }

  QStringList Rows() const {
    QStringList rows;
    for (int i = 0; i < dialog_->clbDrives->count(); ++i)
      rows << dialog_->clbDrives->item(i)->text();
    return rows;
  }
  // Every row not named is unchecked, so an empty list clears all ticks.
  void Tick(const QStringList& texts) {
    for (int i = 0; i < dialog_->clbDrives->count(); ++i) {
      QListWidgetItem* item = dialog_->clbDrives->item(i);
      item->setCheckState(texts.contains(item->text()) ? Qt::Checked : Qt::Unchecked);
    }
  }
  // Reads a fresh SettingsFile from disk, so only what the dialog saved is seen. The default of -1
  // makes the loop run zero times when the count key is missing.
  std::vector<std::string> StoredFolders() const {
    SettingsFile stored(path_.string());
    stored.Load();
    std::vector<std::string> folders;
    const int64_t n = stored.ReadInteger(kCustomFoldersSection, "NumCustomFolders", -1);
    for (int64_t i = 1; i <= n; ++i) {
      folders.push_back(
          stored.ReadString(kCustomFoldersSection, "CustomFolder" + std::to_string(i)));
    }
    return folders;
  }

  fs::path path_;
  std::unique_ptr<SettingsFile> ini_;
  std::unique_ptr<TfrmSelectMultiple> dialog_;
  QStringList warnings_;
};

TEST_F(SelectMultipleTest, ListsSourcesThenStoredFoldersAndKeepsTicksAcrossLoads) {
  EXPECT_EQ(Rows(), (QStringList{"/", "/home", "[sdb1] NTFS", "/srv/data", "/home/me/photos"}));
  Tick({"/home", "/home/me/photos"});
  dialog_->LoadList(Sources());
  std::vector<std::string> ticked;
  for (const SourceEntry& e : dialog_->SelectedEntries()) ticked.push_back(e.path);
  EXPECT_EQ(ticked, (std::vector<std::string>{"/home", "/home/me/photos"}));
  // The stored folder's row comes back with the user-folder kind.
  EXPECT_EQ(dialog_->SelectedEntries()[1].kind, kSourceKindUserFolder);

  dialog_->show();
  dialog_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
  // Ctrl+A ticks all five rows, and Ctrl+D clears them all.
  QTest::keyClick(dialog_->clbDrives, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(dialog_->SelectedEntries().size(), 5u);
  QTest::keyClick(dialog_->clbDrives, Qt::Key_D, Qt::ControlModifier);
  EXPECT_TRUE(dialog_->SelectedEntries().empty());
  dialog_->hide();

  for (QWidget* w :
       std::initializer_list<QWidget*>{dialog_->clbDrives, dialog_->btnOK, dialog_->btnCancel,
                                       dialog_->btnAddFolder, dialog_->btnRemoveFolder}) {
    EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
  }
}

TEST_F(SelectMultipleTest, NestedTickedSourcesAreRefused) {
  struct Case {
    QStringList ticked;
    QString refused;  // empty: OK is accepted
  } cases[] = {
      {{"/", "/srv/data"},
       "\"/srv/data\"\r\nis contained in\r\n\"/\"\r\n\r\nThey cannot be selected together."},
      {{"/home", "/home/me/photos"},
       "\"/home/me/photos\"\r\nis contained in\r\n\"/home\"\r\n\r\nThey cannot be selected "
       "together."},
      // /home is a file system of its own: the walk of / does not enter it.
      {{"/", "/home"}, ""},
      {{"/", "/home/me/photos"}, ""},
      {{"/", "[sdb1] NTFS"}, ""},
      {{"/srv/data", "/home/me/photos", "[sdb1] NTFS"}, ""},
  };
  for (const Case& c : cases) {
    warnings_.clear();
    // The result is reset each case, so an Accepted left from an earlier case cannot hide a
    // refusal.
    dialog_->setResult(0);
    Tick(c.ticked);
    dialog_->accept();
    const std::string label = c.ticked.join(",").toStdString();
    if (c.refused.isEmpty()) {
      EXPECT_TRUE(warnings_.isEmpty()) << label;
      EXPECT_EQ(dialog_->result(), QDialog::Accepted) << label;
    } else {
      EXPECT_EQ(warnings_, QStringList{c.refused}) << label;
      EXPECT_NE(dialog_->result(), QDialog::Accepted) << label;
      // After a refusal the current row moves to the contained path, which is the last one ticked
      // in each refused case.
      EXPECT_EQ(dialog_->clbDrives->currentItem()->text(), c.ticked.back()) << label;
    }
  }
}

TEST(PathLiesInsideTest, TheTrailingSlashKeepsSiblingsApart) {
  EXPECT_TRUE(PathLiesInside("/data/x", "/data"));
  // A trailing slash on the inner path still counts as inside, while a sibling such as /data2 that
  // merely shares the prefix does not.
  EXPECT_TRUE(PathLiesInside("/data/", "/data"));
  EXPECT_TRUE(PathLiesInside("/data", "/"));
  EXPECT_FALSE(PathLiesInside("/data2", "/data"));
  EXPECT_FALSE(PathLiesInside("/data", "/data/x"));
}

TEST_F(SelectMultipleTest, UserFoldersAreAddedRemovedAndStoredOnlyOnOk) {
  dialog_->pick_folder = [] { return QStringLiteral("/opt/big"); };
  QTest::mouseClick(dialog_->btnAddFolder, Qt::LeftButton);
  // An empty string from the picker means it was cancelled, and no row is added.
  dialog_->pick_folder = [] { return QString(); };  // cancelled picker adds nothing
  QTest::mouseClick(dialog_->btnAddFolder, Qt::LeftButton);
  EXPECT_EQ(Rows().back(), "/opt/big");
  EXPECT_EQ(Rows().size(), 6);

  // A drive row cannot be removed; a user folder can.
  dialog_->clbDrives->setCurrentRow(0);
  QTest::mouseClick(dialog_->btnRemoveFolder, Qt::LeftButton);
  EXPECT_EQ(Rows().size(), 6);
  dialog_->clbDrives->setCurrentRow(static_cast<int>(Rows().indexOf("/srv/data")));
  QTest::mouseClick(dialog_->btnRemoveFolder, Qt::LeftButton);
  EXPECT_FALSE(Rows().contains("/srv/data"));

  // After reject no file exists at path_, so nothing, including the earlier writes through ini_,
  // reached the disk.
  dialog_->reject();
  EXPECT_FALSE(fs::exists(path_));

  Tick({});
  dialog_->accept();
  EXPECT_EQ(dialog_->result(), QDialog::Accepted);
  // The removed /srv/data and the empty entry are gone, and the added folder is appended after the
  // one kept.
  EXPECT_EQ(StoredFolders(), (std::vector<std::string>{"/home/me/photos", "/opt/big"}));
}

TEST_F(SelectMultipleTest, AClickOnARowTogglesItsTickOnce) {
  dialog_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
  // Row 1 is /home. One click on its centre must toggle the tick exactly once, and a second click
  // must toggle it back.
  QListWidgetItem* item = dialog_->clbDrives->item(1);
  QRect rect = dialog_->clbDrives->visualItemRect(item);
  QTest::mouseClick(dialog_->clbDrives->viewport(), Qt::LeftButton, {}, rect.center());
  EXPECT_EQ(item->checkState(), Qt::Checked);
  QTest::mouseClick(dialog_->clbDrives->viewport(), Qt::LeftButton, {}, rect.center());
  EXPECT_EQ(item->checkState(), Qt::Unchecked);
  dialog_->hide();
}

}  // namespace
}  // namespace quarvel
