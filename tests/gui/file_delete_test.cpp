#include "gui/fileops/file_delete.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "core/i18n/translate.h"
#include "support/ntfs_images.h"
#include "support/prerequisites.h"
#include "support/scoped_mount.h"

namespace quarvel {
namespace {

using testing::MountSetup;
using testing::ScopedMount;

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFileOfSize;

size_t EntriesIn(const std::string& folder) {
  std::error_code ec;
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder, ec), {}));
}
// A deleter whose questions are answered by the test and whose failure list is recorded; the
// user's trash and home are folders of the test, so the real ones are never touched.
class FileDeleterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTranslationLanguage(std::string(QUARVEL_BINARY_DIR) + "/locale", "en");
    saved_home_ = qgetenv("HOME");
    saved_data_home_ = qgetenv("XDG_DATA_HOME");
    fs::create_directories(dir_ / "home/.local/share");
    qputenv("HOME", QByteArray::fromStdString(dir_ / "home"));
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir_ / "home/.local/share"));
    deleter_.SetAskFunction([this](QWidget*, const DeleteQuestion& question) {
      // The question before trashing is kept apart: the cases below are about what follows.
      if (question.kind == DeleteQuestion::Kind::kMoveToTrash) {
        trash_questions_.push_back(question);
        return trash_answer_;
      }
      questions_.push_back(question);
      return answer_;
    });
    deleter_.SetReportFunction([this](QWidget*, const std::vector<DeleteFailure>& failures) {
      reports_.push_back(failures);
    });
    QObject::connect(&deleter_, &FileDeleter::finished,
                     [this](const DeleteOutcome& outcome) { outcome_ = outcome; });
  }
  void TearDown() override {
    qputenv("HOME", saved_home_);
    qputenv("XDG_DATA_HOME", saved_data_home_);
  }

  // An item as a scan records it; what the scan saw is read when the deletion starts.
  static DeleteItem Item(const std::string& path, uint64_t size, uint64_t count = 1) {
    DeleteItem item;
    item.path = ItemPathOfNative(QByteArray::fromStdString(path));
    item.size = size;
    item.item_count = count;
    return item;
  }
  // What a scan right now would have seen of the item.
  static ScannedItem ScannedNow(const QByteArray& path) {
    ScannedItem scanned;
    struct stat st {};
    if (::lstat(path.constData(), &st) == 0) {
      scanned.is_folder = S_ISDIR(st.st_mode);
      scanned.size = scanned.is_folder ? 0 : static_cast<uint64_t>(st.st_size);
      scanned.modified =
          scanned.is_folder ? 0.0 : DateTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    }
    return scanned;
  }

  // Starts the deletion of items scanned just before and waits until it has finished.
  DeleteOutcome Run(std::vector<DeleteItem> items, bool to_trash) {
    for (DeleteItem& item : items) item.path.scanned = ScannedNow(item.path.native);
    return RunAsScanned(std::move(items), to_trash);
  }
  DeleteOutcome RunAsScanned(std::vector<DeleteItem> items, bool to_trash) {
    outcome_.reset();
    questions_.clear();
    trash_questions_.clear();
    reports_.clear();
    EXPECT_TRUE(deleter_.Start(nullptr, std::move(items), to_trash));
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome_.has_value(); }, 20000));
    return outcome_.value_or(DeleteOutcome());
  }

  std::string Trash(const std::string& sub) const {
    return dir_ / ("home/.local/share/Trash/" + sub);
  }
  static QString Q(const std::string& path) { return QString::fromStdString(path); }

  TempDir dir_;
  QByteArray saved_home_, saved_data_home_;
  FileDeleter deleter_;
  bool answer_ = false;
  bool trash_answer_ = true;
  std::vector<DeleteQuestion> trash_questions_;
  std::vector<DeleteQuestion> questions_;
  std::vector<std::vector<DeleteFailure>> reports_;
  std::optional<DeleteOutcome> outcome_;
};

// To the trash without a question: each item lands in $XDG_DATA_HOME/Trash/files with its
// .trashinfo naming where it came from.
TEST_F(FileDeleterTest, TrashMovesItemsIntoTheUsersTrashWithTheirInfo) {
  WriteFileOfSize(dir_ / "data/a.txt", 10);
  WriteFileOfSize(dir_ / "data/folder/inner.txt", 5);
  DeleteOutcome outcome =
      Run({Item(dir_ / "data/a.txt", 10), Item(dir_ / "data/folder", 5, 2)}, true);
  EXPECT_TRUE(questions_.empty());
  EXPECT_TRUE(reports_.empty());
  EXPECT_EQ(outcome.removed, 2u);
  EXPECT_FALSE(fs::exists(dir_ / "data/a.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "data/folder"));
  for (const std::string name : {"a.txt", "folder"}) {
    SCOPED_TRACE(name);
    std::string trashed;
    for (const auto& entry : fs::directory_iterator(Trash("files"))) {
      if (entry.path().filename().string().rfind(name, 0) == 0) trashed = entry.path();
    }
    ASSERT_FALSE(trashed.empty());
    const std::string info = Trash("info/") + fs::path(trashed).filename().string() + ".trashinfo";
    std::ifstream in(info);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    const QByteArray origin = QUrl::toPercentEncoding(Q(dir_ / ("data/" + name)), "/");
    EXPECT_NE(text.find("Path=" + origin.toStdString() + "\n"), std::string::npos) << text;
  }
}

// On a second file system where no trash folder can be made (a file is in the way of
// .Trash-<uid>), the trash refuses the items without copying them anywhere; they are offered,
// named and sized, for a permanent delete. No keeps them; Yes removes them.
TEST_F(FileDeleterTest, ItemsWithoutATrashAreOfferedForAPermanentDelete) {
  fs::create_directories(dir_ / "vol");
  ScopedMount volume(dir_ / "vol");
  QUARVEL_REQUIRE(volume.mounted(), "mounting a tmpfs needs root");
  const std::string blocker = dir_ / ("vol/.Trash-" + std::to_string(::getuid()));
  WriteFileOfSize(blocker, 0);
  WriteFileOfSize(dir_ / "vol/big.bin", 3000);
  WriteFileOfSize(dir_ / "vol/sub/x", 100);
  WriteFileOfSize(dir_ / "data/home-file", 1);
  const std::vector<DeleteItem> items = {Item(dir_ / "vol/big.bin", 3000),
                                         Item(dir_ / "data/home-file", 1),
                                         Item(dir_ / "vol/sub", 2048, 2)};

  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "answered Yes" : "answered No");
    if (yes) WriteFileOfSize(dir_ / "data/home-file", 1);
    answer_ = yes;
    DeleteOutcome outcome = Run(items, true);
    ASSERT_EQ(questions_.size(), 1u);
    const DeleteQuestion& question = questions_[0];
    EXPECT_EQ(question.kind, DeleteQuestion::Kind::kTrashFailed);
    EXPECT_EQ(question.paths, QStringList({Q(dir_ / "vol/big.bin"), Q(dir_ / "vol/sub")}));
    EXPECT_EQ(question.total_size, 5048u);
    EXPECT_TRUE(question.text.contains(QStringLiteral("These 2 items (4.9 KB)")))
        << question.text.toStdString();
    EXPECT_TRUE(question.text.contains(Q(dir_ / "vol/big.bin") + ": " +
                                       "no trash folder can be used on its file system"))
        << question.text.toStdString();
    EXPECT_TRUE(reports_.empty());
    EXPECT_FALSE(fs::exists(dir_ / "data/home-file"));
    // Nothing was copied: the home trash holds only the home file, the volume only what it had.
    EXPECT_EQ(EntriesIn(Trash("files")), yes ? 2u : 1u);
    EXPECT_TRUE(fs::is_regular_file(blocker));
    EXPECT_EQ(fs::exists(dir_ / "vol/big.bin"), !yes);
    EXPECT_EQ(fs::exists(dir_ / "vol/sub/x"), !yes);
    EXPECT_EQ(EntriesIn(dir_ / "vol"), yes ? 1u : 3u);
    EXPECT_EQ(outcome.declined, !yes);
    EXPECT_EQ(outcome.removed, yes ? 4u : 1u);  // with Yes: big.bin, x, sub
  }
}

// Moving to the trash asks first, naming the items and their size; No touches nothing.
TEST_F(FileDeleterTest, TrashingAsksFirstAndNoKeepsEverything) {
  WriteFileOfSize(dir_ / "data/a.bin", 3000);
  WriteFileOfSize(dir_ / "data/b.bin", 100);
  const std::vector<DeleteItem> items = {Item(dir_ / "data/a.bin", 3000),
                                         Item(dir_ / "data/b.bin", 100)};
  trash_answer_ = false;
  DeleteOutcome outcome = Run(items, true);
  ASSERT_EQ(trash_questions_.size(), 1u);
  EXPECT_TRUE(trash_questions_[0].text.contains(QStringLiteral("these 2 items (3.0 KB)")))
      << trash_questions_[0].text.toStdString();
  EXPECT_TRUE(trash_questions_[0].text.contains(Q(dir_ / "data/b.bin")));
  EXPECT_TRUE(outcome.declined);
  EXPECT_TRUE(fs::exists(dir_ / "data/a.bin"));
  EXPECT_EQ(EntriesIn(Trash("files")), 0u);
}

// A link goes to the trash itself, its target never: a dangling one like any other.
TEST_F(FileDeleterTest, ALinkIsTrashedItselfNeverItsTarget) {
  WriteFileOfSize(dir_ / "data/target", 7);
  fs::create_symlink(dir_ / "data/target", dir_ / "data/link");
  fs::create_symlink(dir_ / "data/missing-target", dir_ / "data/dangling");
  DeleteOutcome outcome = Run({Item(dir_ / "data/link", 0), Item(dir_ / "data/dangling", 0)}, true);
  EXPECT_TRUE(questions_.empty());
  EXPECT_TRUE(reports_.empty());
  EXPECT_EQ(outcome.removed, 2u);
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "data/link")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "data/dangling")));
  EXPECT_EQ(fs::file_size(dir_ / "data/target"), 7u);
  EXPECT_TRUE(fs::is_symlink(Trash("files/link")));
  EXPECT_TRUE(fs::is_symlink(Trash("files/dangling")));
}

// A permanent delete asks first, naming the count, the total size and the items; an item
// inside a selected folder is neither named nor counted again.
TEST_F(FileDeleterTest, PermanentDeleteAsksFirstAndPassesNestedItemsOnce) {
  const std::vector<DeleteItem> items = {Item(dir_ / "data/folder", 1024, 3),
                                         Item(dir_ / "data/folder/inner.txt", 512),
                                         Item(dir_ / "data/single.txt", 512)};
  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "answered Yes" : "answered No");
    WriteFileOfSize(dir_ / "data/folder/inner.txt", 512);
    WriteFileOfSize(dir_ / "data/folder/other.txt", 512);
    WriteFileOfSize(dir_ / "data/single.txt", 512);
    answer_ = yes;
    DeleteOutcome outcome = Run(items, false);
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_EQ(questions_[0].kind, DeleteQuestion::Kind::kDeletePermanently);
    EXPECT_EQ(questions_[0].paths,
              QStringList({Q(dir_ / "data/folder"), Q(dir_ / "data/single.txt")}));
    EXPECT_TRUE(questions_[0].text.startsWith("Delete these 2 items (1.5 KB) permanently?"))
        << questions_[0].text.toStdString();
    EXPECT_TRUE(questions_[0].text.contains(Q(dir_ / "data/single.txt")));
    EXPECT_EQ(fs::exists(dir_ / "data/folder"), !yes);
    EXPECT_EQ(fs::exists(dir_ / "data/single.txt"), !yes);
    EXPECT_EQ(outcome.removed, yes ? 4u : 0u);
    EXPECT_TRUE(reports_.empty());
    EXPECT_FALSE(fs::exists(Trash("files")));
  }
}

// The question's own box has No as its default: Enter keeps everything.
TEST_F(FileDeleterTest, TheQuestionsDefaultAnswerIsNo) {
  WriteFileOfSize(dir_ / "data/keep.txt", 1);
  deleter_.SetAskFunction(AskDeleteQuestion);
  bool default_was_no = false;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    default_was_no = box->defaultButton() == box->button(QMessageBox::No);
    EXPECT_TRUE(box->text().contains(Q(dir_ / "data/keep.txt")));
    QTest::keyClick(box, Qt::Key_Return);
  });
  DeleteOutcome outcome = Run({Item(dir_ / "data/keep.txt", 1)}, false);
  EXPECT_TRUE(default_was_no);
  EXPECT_TRUE(outcome.declined);
  EXPECT_TRUE(fs::exists(dir_ / "data/keep.txt"));
}

// A long deletion shows its progress after half a second; Cancel stops it between items and
// leaves the rest.
TEST_F(FileDeleterTest, CancelInTheProgressStopsTheDeletion) {
  constexpr int kFiles = 60;
  for (int i = 0; i < kFiles; ++i) WriteFileOfSize(dir_ / ("data/many/f" + std::to_string(i)), 1);
  deleter_.SetItemHook([] { std::this_thread::sleep_for(std::chrono::milliseconds(25)); });
  answer_ = true;
  outcome_.reset();
  DeleteItem many = Item(dir_ / "data/many", kFiles, kFiles + 1);
  many.path.scanned = ScannedNow(many.path.native);
  ASSERT_TRUE(deleter_.Start(nullptr, {many}, false));
  ASSERT_NE(deleter_.ProgressDialog(), nullptr);
  EXPECT_FALSE(deleter_.ProgressDialog()->isVisible());  // not before half a second
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return deleter_.ProgressDialog() && deleter_.ProgressDialog()->isVisible(); }, 5000));
  EXPECT_FALSE(deleter_.Start(nullptr, {Item(dir_ / "data/many", 1)}, false));  // one at a time
  QTest::mouseClick(deleter_.ProgressDialog()->CancelButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return outcome_.has_value(); }, 5000));
  EXPECT_TRUE(outcome_->cancelled);
  EXPECT_TRUE(outcome_->failures.empty());
  const size_t left = EntriesIn(dir_ / "data/many");
  EXPECT_GT(left, 0u);
  EXPECT_LT(left, static_cast<size_t>(kFiles));
  EXPECT_EQ(outcome_->removed + left, static_cast<uint64_t>(kFiles));
  EXPECT_EQ(deleter_.ProgressDialog(), nullptr);
}

// What stays is listed once at the end with its reason: a file on a read-only file system,
// and a mount point inside a selected folder, which is not entered.
TEST_F(FileDeleterTest, WhatCannotBeDeletedIsListedAtTheEnd) {
  WriteFileOfSize(dir_ / "ro/locked.txt", 1);
  WriteFileOfSize(dir_ / "data/folder/plain.txt", 1);
  fs::create_directories(dir_ / "data/folder/mnt");
  ScopedMount read_only(dir_ / "ro", MountSetup::Bind(dir_ / "ro", true));
  ScopedMount inner(dir_ / "data/folder/mnt");
  QUARVEL_REQUIRE(read_only.mounted() && inner.mounted(), "mounting needs root");
  WriteFileOfSize(dir_ / "data/folder/mnt/precious", 1);
  answer_ = true;
  DeleteOutcome outcome =
      Run({Item(dir_ / "ro/locked.txt", 1), Item(dir_ / "data/folder", 2, 4)}, false);
  ASSERT_EQ(reports_.size(), 1u);
  ASSERT_EQ(reports_[0].size(), 2u);
  EXPECT_EQ(reports_[0][0].path, Q(dir_ / "ro/locked.txt"));
  EXPECT_EQ(reports_[0][0].reason, QString::fromLocal8Bit(strerror(EROFS)));
  EXPECT_EQ(reports_[0][1].path, Q(dir_ / "data/folder/mnt"));
  EXPECT_EQ(reports_[0][1].reason, "another file system is mounted here; it was not entered");
  EXPECT_EQ(outcome.failures.size(), 2u);
  EXPECT_EQ(outcome.removed, 1u);
  EXPECT_TRUE(fs::exists(dir_ / "ro/locked.txt"));
  EXPECT_TRUE(fs::exists(dir_ / "data/folder/mnt/precious"));
  EXPECT_FALSE(fs::exists(dir_ / "data/folder/plain.txt"));
}

}  // namespace
}  // namespace quarvel
