/*
 * Checks the properties dialog against real items in a temporary folder: one file, a folder with
 * and without scan totals, a symbolic link, several items at once and a missing path. Each test
 * builds a TfrmProperties from pairs of a native path and optional FolderTotals, then reads the
 * value rows through ValueLabel by key, where a null label means the row is absent. SetUp fixes
 * the file's size, mode and times, so most values can be compared as exact text. PermissionLetters
 * and CommonFolder are also checked on their own, without a dialog.
 */
#include "gui/dialogs/properties_dialog.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "core/platform/date_time.h"
#include "gui/qt_print.h"
#include "gui/system/date_time_text.h"

namespace quarvel {
namespace {

// The dialog takes paths as local 8-bit bytes, not QString, so each test converts its path here.
QByteArray Native(const QString& path) {
  return QFile::encodeName(path);
}

constexpr time_t kModified = 1700000000;  // 2023-11-14 22:13:20 UTC

// A temporary folder holding a 5000-byte text file with a fixed modification time, a
// symbolic link to it, and a subfolder.
class PropertiesDialogTest : public ::testing::Test {
 protected:
  // The fixed mode 0640 makes the permission text independent of the umask. Passing kModified for
  // both access and modification time lets the Modified and Accessed rows be compared exactly.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    file_ = dir_.filePath(QStringLiteral("notes.txt"));
    QFile file(file_);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(5000, 'x'));
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(file_).constData(), 0640), 0);
    const timespec times[2] = {{kModified, 0}, {kModified, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file_).constData(), times, 0), 0);
    link_ = dir_.filePath(QStringLiteral("link to notes"));
    ASSERT_TRUE(QFile::link(file_, link_));
    folder_ = dir_.filePath(QStringLiteral("sub"));
    ASSERT_TRUE(QDir().mkdir(folder_));
  }

  // A missing row returns a marker naming its key instead of dereferencing null, so a failed
  // comparison shows which row was absent.
  static QString Value(const TfrmProperties& dialog, const char* key) {
    QLabel* label = dialog.ValueLabel(QString::fromLatin1(key));
    return label ? label->text() : QStringLiteral("<no line %1>").arg(QString::fromLatin1(key));
  }

  QTemporaryDir dir_;
  QString file_, link_, folder_;
  // Read by the tests as size 3,145,728, size on disk 3,153,920 (8192 more), 12 files and 3
  // folders, which are the values the scanned-folder rows show.
  const FolderTotals totals_{3 * 1024 * 1024, 3 * 1024 * 1024 + 8192, 12, 3};
};

TEST_F(PropertiesDialogTest, OneFile) {
  TfrmProperties dialog({{Native(file_), {}}});
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(file_).constData(), &st), 0);
  const passwd* owner = ::getpwuid(st.st_uid);
  ASSERT_NE(owner, nullptr);

  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("notes.txt - Properties"));
  EXPECT_EQ(Value(dialog, "Name"), QStringLiteral("notes.txt"));
  EXPECT_EQ(Value(dialog, "Path"), file_);
  EXPECT_EQ(Value(dialog, "Type"), QStringLiteral("plain text document"));
  // 5000 / 1024 = 4.88, shown with one decimal as 4.9 KB, followed by the exact count with a
  // thousands separator.
  EXPECT_EQ(Value(dialog, "Size"), QStringLiteral("4.9 KB (5,000 Bytes)"));
  // Allocation depends on the file system; the byte count is what the blocks give.
  const QString allocated = QLocale(QLocale::English).toString(qlonglong(st.st_blocks) * 512);
  EXPECT_TRUE(Value(dialog, "SizeOnDisk").contains(allocated + QStringLiteral(" Bytes")))
      << Value(dialog, "SizeOnDisk").toStdString();
  EXPECT_EQ(Value(dialog, "Modified"), DateTimeText()(DateTimeFromUnix(kModified)));
  EXPECT_EQ(Value(dialog, "Accessed"), DateTimeText()(DateTimeFromUnix(kModified)));
  EXPECT_FALSE(Value(dialog, "Changed").isEmpty());
  EXPECT_FALSE(Value(dialog, "Created").isEmpty());
  EXPECT_EQ(Value(dialog, "Owner"),
            QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(owner->pw_name)).arg(st.st_uid));
  EXPECT_EQ(Value(dialog, "Permissions"), QStringLiteral("-rw-r----- (0640)"));
  EXPECT_EQ(Value(dialog, "Links"), QString::number(st.st_nlink));
  EXPECT_EQ(Value(dialog, "Inode"), QString::number(st.st_ino));
  // A plain file has no link target and no contents count, so neither row exists.
  EXPECT_EQ(dialog.ValueLabel(QStringLiteral("Target")), nullptr);
  EXPECT_EQ(dialog.ValueLabel(QStringLiteral("Contains")), nullptr);
}

TEST_F(PropertiesDialogTest, FolderWithAndWithoutScanTotals) {
  TfrmProperties scanned({{Native(folder_), totals_}});
  EXPECT_EQ(Value(scanned, "Type"), QStringLiteral("folder"));
  EXPECT_EQ(Value(scanned, "Size"), QStringLiteral("3.0 MB (3,145,728 Bytes)"));
  EXPECT_EQ(Value(scanned, "SizeOnDisk"), QStringLiteral("3.0 MB (3,153,920 Bytes)"));
  EXPECT_EQ(Value(scanned, "Contains"), QStringLiteral("12 files, 3 folders"));
  EXPECT_TRUE(Value(scanned, "Permissions").startsWith(QLatin1Char('d')));

  TfrmProperties unscanned({{Native(folder_), {}}});
  EXPECT_EQ(Value(unscanned, "Size"), QStringLiteral("not scanned"));
  EXPECT_EQ(Value(unscanned, "Contains"), QStringLiteral("not scanned"));
}

TEST_F(PropertiesDialogTest, SymbolicLinkIsDescribedNotFollowed) {
  TfrmProperties dialog({{Native(link_), {}}});
  EXPECT_EQ(Value(dialog, "Target"), file_);
  EXPECT_EQ(Value(dialog, "Type"), QStringLiteral("symbolic link"));
  EXPECT_TRUE(Value(dialog, "Permissions").startsWith(QStringLiteral("lrwxrwxrwx")));
  // A link's own size is the length of the target path it stores. QFile::link wrote file_, so the
  // size is the number of bytes in that path.
  EXPECT_EQ(Value(dialog, "Size"),
            QString::number(file_.toUtf8().size()) + QStringLiteral(" Bytes"));
}

TEST_F(PropertiesDialogTest, SeveralItemsAreSummed) {
  const QString hidden = dir_.filePath(QStringLiteral(".hidden"));
  TfrmProperties dialog({{Native(file_), {}}, {Native(folder_), totals_}});
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Properties"));
  EXPECT_EQ(Value(dialog, "Items"), QStringLiteral("2 items: 1 files, 1 folders"));
  EXPECT_EQ(Value(dialog, "Folder"), dir_.path());
  EXPECT_EQ(Value(dialog, "Type"), QStringLiteral("several types"));
  // 5000 + 3,145,728 = 3,150,728. Contains adds the folder's totals and the two items themselves:
  // 12 + 1 = 13 files and 3 + 1 = 4 folders.
  EXPECT_EQ(Value(dialog, "Size"), QStringLiteral("3.0 MB (3,150,728 Bytes)"));
  EXPECT_EQ(Value(dialog, "Contains"), QStringLiteral("13 files, 4 folders"));
  EXPECT_EQ(dialog.ValueLabel(QStringLiteral("Error")), nullptr);

  // A folder without totals and an item that is gone: the sums say they are incomplete.
  TfrmProperties partial({{Native(file_), {}}, {Native(folder_), {}}, {Native(hidden), {}}});
  EXPECT_EQ(Value(partial, "Size"), QStringLiteral("at least 4.9 KB (5,000 Bytes)"));
  EXPECT_EQ(Value(partial, "Error"), hidden);
}

TEST_F(PropertiesDialogTest, MissingItemShowsTheError) {
  const QString gone = dir_.filePath(QStringLiteral("gone"));
  TfrmProperties dialog({{Native(gone), {}}});
  EXPECT_EQ(Value(dialog, "Path"), gone);
  // The Error row shows the system's text for ENOENT, and no Size row is built for an item that
  // could not be read.
  EXPECT_EQ(Value(dialog, "Error"), QString::fromLocal8Bit(std::strerror(ENOENT)));
  EXPECT_EQ(dialog.ValueLabel(QStringLiteral("Size")), nullptr);
}

// The letters are those the views show for a scanned item (a regular file is "A" there), each
// explained, followed by what only Linux knows of the item.
TEST_F(PropertiesDialogTest, AttributesAreTheLettersOfTheViews) {
  // The leading dot gives H and mode 0444 gives R, in addition to the A every regular file gets.
  const QString hidden = dir_.filePath(QStringLiteral(".config"));
  QFile(hidden).open(QIODevice::WriteOnly);
  ASSERT_EQ(::chmod(QFile::encodeName(hidden).constData(), 0444), 0);
  struct Case {
    QString path;
    const char* attributes;
  };
  const Case cases[] = {
      {file_, "A (archive)"},
      {hidden, "RHA (read-only, hidden, archive)"},
      {folder_, "none"},
      {link_, "symbolic link"},
  };
  for (const Case& c : cases) {
    TfrmProperties dialog({{Native(c.path), {}}});
    EXPECT_EQ(Value(dialog, "Attributes"), QString::fromUtf8(c.attributes)) << c.path.toStdString();
  }
}

TEST_F(PropertiesDialogTest, KeyboardAndAccessibility) {
  TfrmProperties dialog({{Native(file_), {}}});
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // Every label and button must carry an object name and an accessible name. Other widget types
  // are skipped.
  for (QWidget* widget : dialog.findChildren<QWidget*>()) {
    if (!qobject_cast<QLabel*>(widget) && !qobject_cast<QPushButton*>(widget)) continue;
    EXPECT_FALSE(widget->objectName().isEmpty());
    EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->objectName().toStdString();
  }
  // Tab walks from the first value through every value to Close.
  QLabel* first = dialog.ValueLabel(QStringLiteral("Name"));
  first->setFocus();
  QStringList visited;
  // The loop is capped at 40 presses, so a broken tab chain ends the test instead of looping
  // forever.
  for (int i = 0; i < 40 && !dialog.btnClose->hasFocus(); ++i) {
    visited << QApplication::focusWidget()->objectName();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_TRUE(dialog.btnClose->hasFocus());
  EXPECT_TRUE(visited.contains(QStringLiteral("lblPermissions")));
  EXPECT_TRUE(visited.contains(QStringLiteral("lblInode")));

  // Escape closes the dialog as Rejected.
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// s and S show setuid or setgid with and without execute; t and T show sticky with and without
// others' execute. The first letter is -, d, l or p for file, folder, link and pipe.
TEST(ItemProperties, PermissionLetters) {
  const struct {
    mode_t mode;
    const char* letters;
  } cases[] = {{S_IFREG | 0644, "-rw-r--r--"},  {S_IFREG | 04755, "-rwsr-xr-x"},
               {S_IFREG | 02640, "-rw-r-S---"}, {S_IFDIR | 01777, "drwxrwxrwt"},
               {S_IFDIR | 01770, "drwxrwx--T"}, {S_IFLNK | 0777, "lrwxrwxrwx"},
               {S_IFIFO | 0600, "prw-------"}};
  for (const auto& c : cases) {
    EXPECT_EQ(PermissionLetters(c.mode), QString::fromLatin1(c.letters)) << c.letters;
  }
}

// A single path gives its parent. Paths are compared by whole components, so /srv/ab and /srv/a
// share only /srv. Paths with nothing in common give /.
TEST(ItemProperties, CommonFolder) {
  const struct {
    QStringList paths;
    const char* folder;
  } cases[] = {{{"/srv/a/x"}, "/srv/a"},
               {{"/srv/a/x", "/srv/a/y"}, "/srv/a"},
               {{"/srv/a/b/x", "/srv/a/c/y"}, "/srv/a"},
               {{"/srv/ab/x", "/srv/a/y"}, "/srv"},  // whole names, not prefixes
               {{"/srv/x", "/home/y"}, "/"}};
  for (const auto& c : cases) {
    EXPECT_EQ(CommonFolder(c.paths), QString::fromLatin1(c.folder)) << c.folder;
  }
}

}  // namespace
}  // namespace quarvel
