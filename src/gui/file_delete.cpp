/*
 * Deletes chosen items to the trash or permanently on a worker thread, asking first and showing
 * progress. Start keeps only the outermost paths and asks through ask_; RunTrash or RunRemove then
 * starts a thread on a shared Job that publishes its progress through atomics and a mutex-guarded
 * path. A QTimer on the GUI thread runs Poll, which updates a progress dialog shown at once for
 * large runs or after a delay, then joins the thread and hands off to OnTrashDone or OnRemoveDone.
 * Items the trash refused may be offered for permanent deletion in a second question and job,
 * which adds to the same outcome. Each accepted Start ends in Finish, which reports failures and
 * emits finished.
 */
#include "gui/file_delete.h"

#include <sys/stat.h>

#include <QDateTime>
#include <QFile>
#include <QWidget>
#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "core/platform/remove_tree.h"
#include "gui/move_to_trash.h"
#include "gui/qt_text.h"

namespace quarvel {
namespace {

// How many items a question names before it says how many more there are.
constexpr int kNamedItems = 5;
// How often, in milliseconds, Poll checks the worker.
constexpr int kPollMs = 100;

// The core removal code works on native byte strings; QFile's encoding converts between them and
// QString.
std::string Native(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

QString FromNative(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

// Maps each failure kind to a message; for system errors the worker's reason text is decoded from
// the local 8-bit encoding.
QString RemoveFailureText(const RemoveFailure& failure) {
  switch (failure.kind) {
    case RemoveFailure::Kind::kMountPoint:
      return Tr("another file system is mounted here; it was not entered");
    case RemoveFailure::Kind::kBadPath:
      return Tr("this path cannot be deleted");
    case RemoveFailure::Kind::kChanged:
      return Tr("the folder changed while it was being deleted");
    case RemoveFailure::Kind::kSystem:
      break;
  }
  return QString::fromLocal8Bit(failure.reason);
}

}  // namespace

// One worker run: what the worker reports while it runs, and its result once `done` is set.
struct FileDeleter::Job {
  bool trash = false;
  // For the trash this is the item count; for removal it is the sum of the items' item_count.
  uint64_t total = 0;  // 0: unknown
  // Written on the GUI thread by the progress dialog or the destructor, and read by the worker
  // between items.
  std::atomic<bool> cancel{false};
  std::atomic<bool> done{false};
  std::atomic<uint64_t> handled{0};
  std::mutex mutex;
  std::string current;  // guarded by mutex
  TrashResult trash_result;
  RemoveResult remove_result;
  // The Job is held by both job_ and the worker lambda through shared_ptr, so it outlives job_
  // being moved away.
  std::thread thread;

  // The path is a std::string, not an atomic, so both sides reach it only under the mutex.
  void SetCurrent(std::string_view path) {
    std::lock_guard lock(mutex);
    current.assign(path);
  }
  std::string Current() {
    std::lock_guard lock(mutex);
    return current;
  }
};

FileDeleter::FileDeleter(QObject* parent) : QObject(parent) {
  qRegisterMetaType<quarvel::DeleteOutcome>();
  ask_ = AskDeleteQuestion;
  report_ = ShowDeleteFailures;
  poll_.setInterval(kPollMs);
  connect(&poll_, &QTimer::timeout, this, &FileDeleter::Poll);
}

FileDeleter::~FileDeleter() {
  // Destroying a joinable std::thread terminates the program, so a running job is cancelled and
  // joined first.
  if (job_ && job_->thread.joinable()) {
    job_->cancel = true;
    job_->thread.join();
  }
  delete progress_.data();
}

bool FileDeleter::Start(QWidget* parent, std::vector<DeleteItem> items, bool to_trash) {
  // One run at a time; false means nothing was started and no finished signal will follow.
  if (running_) return false;
  // Only the outermost items: a folder's removal covers everything inside it.
  std::vector<std::string> paths;
  std::map<std::string, DeleteItem> by_path;
  for (DeleteItem& item : items) {
    // The map key is the form OutermostPaths gives for the single path, so lookups with its later
    // output match; for a duplicate path emplace keeps the first item.
    std::string path = OutermostPaths({Native(item.path)}).front();
    paths.push_back(path);
    by_path.emplace(path, std::move(item));
  }
  std::vector<DeleteItem> outermost;
  // With /a and /a/b chosen, only /a remains, because removing /a covers /a/b.
  for (const std::string& path : OutermostPaths(paths)) {
    DeleteItem item = by_path[path];
    item.path = FromNative(path);
    outermost.push_back(std::move(item));
  }
  if (outermost.empty()) return false;

  running_ = true;
  parent_ = parent;
  outcome_ = DeleteOutcome();
  if (to_trash) {
    // A declined trash question still counts as a run: Start returns true and finished reports
    // declined.
    if (!ask_(parent_, MakeQuestion(outermost, DeleteQuestion::Kind::kMoveToTrash, {}))) {
      outcome_.declined = true;
      Finish();
      return true;
    }
    RunTrash(std::move(outermost));
  } else {
    AskThenRemove(std::move(outermost), DeleteQuestion::Kind::kDeletePermanently, {});
  }
  return true;
}

DeleteQuestion FileDeleter::MakeQuestion(const std::vector<DeleteItem>& items,
                                         DeleteQuestion::Kind kind,
                                         const QStringList& reasons) const {
  DeleteQuestion question;
  question.kind = kind;
  for (const DeleteItem& item : items) {
    question.paths << item.path;
    question.total_size += item.size;
  }
  // The formatted size is trimmed of surrounding spaces before it goes into a sentence.
  const QString size = ToQString(FormatSize(question.total_size, size_format_)).trimmed();
  const QString count =
      ToQString(FormatCount(static_cast<int64_t>(items.size()), size_format_.number));
  const bool trash_failed = kind == DeleteQuestion::Kind::kTrashFailed;
  QStringList lines;
  if (kind == DeleteQuestion::Kind::kMoveToTrash) {
    // Undoable from the trash, but it still names what leaves its place.
    lines << (items.size() == 1 ? Tr("Move \"%1\" (%2) to the trash?").arg(items[0].path, size)
                                : Tr("Move these %1 items (%2) to the trash?").arg(count, size));
    // A single item is already named in the sentence, so paths are listed only for two or more;
    // with 8 items, 5 paths are listed and then "and 3 more".
    for (int i = 0; items.size() > 1 && i < kNamedItems && i < static_cast<int>(items.size());
         ++i) {
      lines << items[i].path;
    }
    if (items.size() > kNamedItems) {
      lines << Tr("and %1 more")
                   .arg(ToQString(FormatCount(static_cast<int64_t>(items.size()) - kNamedItems,
                                              size_format_.number)));
    }
    question.text = lines.join(QLatin1Char('\n'));
    return question;
  }
  if (items.size() == 1) {
    lines << (trash_failed ? Tr("\"%1\" (%2) cannot be moved to the trash: %3")
                                 .arg(items[0].path, size, reasons.value(0))
                           : Tr("Delete \"%1\" (%2) permanently?").arg(items[0].path, size));
    if (trash_failed) lines << Tr("Delete it permanently instead?");
  } else {
    lines << (trash_failed ? Tr("These %1 items (%2) cannot be moved to the trash:")
                           : Tr("Delete these %1 items (%2) permanently?"))
                 .arg(count, size);
    lines << QString();
    for (int i = 0; i < kNamedItems && i < static_cast<int>(items.size()); ++i) {
      // reasons[i] belongs to items[i], because OnTrashDone builds both lists in the same order;
      // value() yields an empty string for a missing reason.
      lines << (trash_failed ? items[i].path + QStringLiteral(": ") + reasons.value(i)
                             : items[i].path);
    }
    if (items.size() > kNamedItems) {
      lines << Tr("and %1 more")
                   .arg(ToQString(FormatCount(static_cast<int64_t>(items.size()) - kNamedItems,
                                              size_format_.number)));
    }
    lines << QString();
    if (trash_failed) lines << Tr("Delete them permanently instead?");
  }
  lines << Tr("No undelete possible.");
  question.text = lines.join(QLatin1Char('\n'));
  return question;
}

void FileDeleter::AskThenRemove(std::vector<DeleteItem> items, DeleteQuestion::Kind kind,
                                const QStringList& reasons) {
  if (!ask_(parent_, MakeQuestion(items, kind, reasons))) {
    outcome_.declined = true;
    Finish();
    return;
  }
  RunRemove(std::move(items));
}

void FileDeleter::RunTrash(std::vector<DeleteItem> items) {
  items_ = std::move(items);
  QStringList paths;
  for (const DeleteItem& item : items_) paths << item.path;
  // A fresh Job is created for each run; the thread gets its own copy of the pointer and of the
  // path list.
  job_ = std::make_shared<Job>();
  job_->trash = true;
  job_->total = items_.size();
  job_->thread = std::thread([job = job_, paths, hook = item_hook_] {
    // This callback runs on the worker thread, as does the item hook.
    job->trash_result = MoveToTrash(paths, &job->cancel, [&](int handled, const QString& path) {
      job->handled = static_cast<uint64_t>(handled);
      job->SetCurrent(Native(path));
      if (hook) hook();
    });
    job->done = true;
  });
  StartJob(Tr("Moving to the trash..."), job_->total);
}

void FileDeleter::RunRemove(std::vector<DeleteItem> items) {
  items_ = std::move(items);
  std::vector<std::string> paths;
  uint64_t total = 0;
  for (const DeleteItem& item : items_) {
    paths.push_back(Native(item.path));
    // Counting item_count lets the progress include the entries inside folders.
    total += item.item_count;
  }
  job_ = std::make_shared<Job>();
  job_->total = total;
  job_->thread = std::thread([job = job_, paths = std::move(paths), hook = item_hook_] {
    RemoveOptions options;
    options.cancel = &job->cancel;
    // Captures by reference are valid because RemovePaths returns before the lambda ends.
    options.on_progress = [&](const RemoveProgress& progress) {
      job->handled = progress.items_removed;
      job->SetCurrent(progress.current_path);
      if (hook) hook();
    };
    job->remove_result = RemovePaths(paths, options);
    job->done = true;
  });
  StartJob(Tr("Deleting..."), total);
}

void FileDeleter::StartJob(const QString& title, uint64_t total) {
  started_ms_ = QDateTime::currentMSecsSinceEpoch();
  progress_ = new DeleteProgressDialog(parent_, title);
  connect(progress_, &DeleteProgressDialog::cancelRequested, this,
          [job = job_] { job->cancel = true; });
  progress_->SetProgress(0, total, QString());
  // Large runs show progress at once; smaller ones wait for Poll, so short deletions may never
  // show a window.
  if (total >= kManyItems) progress_->show();
  poll_.start();
}

void FileDeleter::Poll() {
  // The worker sets done only after its result is written, and the join comes before that result
  // is read.
  if (job_->done) {
    poll_.stop();
    job_->thread.join();
    // The progress dialog is removed before any follow-up question is asked.
    delete progress_.data();
    if (job_->trash) {
      OnTrashDone();
    } else {
      OnRemoveDone();
    }
    return;
  }
  if (!progress_) return;
  progress_->SetProgress(job_->handled, job_->total, FromNative(job_->Current()));
  if (!progress_->isVisible() &&
      QDateTime::currentMSecsSinceEpoch() - started_ms_ >= kProgressDelayMs) {
    progress_->show();
  }
}

void FileDeleter::OnTrashDone() {
  // Moving job_ out clears it, so a follow-up RunRemove can start a new Job.
  std::shared_ptr<Job> job = std::move(job_);
  // Removed counts add up, so a trash run followed by permanent deletion reports both.
  outcome_.removed += static_cast<uint64_t>(job->trash_result.moved);
  outcome_.cancelled = job->trash_result.cancelled;
  std::map<QString, DeleteItem> by_path;
  for (const DeleteItem& item : items_) by_path.emplace(item.path, item);
  std::vector<DeleteItem> failed;
  QStringList reasons;
  for (const TrashFailure& failure : job->trash_result.failures) {
    // An item gone meanwhile is gone as asked. A dangling link, which the trash does not
    // see, is still there and is offered like the rest.
    struct stat st {};
    // lstat does not follow links, so only an entry that is truly gone is skipped; a dangling link
    // is still found.
    if (::lstat(Native(failure.path).c_str(), &st) != 0 && errno == ENOENT) continue;
    failed.push_back(by_path[failure.path]);
    reasons << TrashFailureText(failure);
  }
  if (failed.empty()) {
    Finish();
    return;
  }
  // After a cancel, failures are only listed and no permanent-deletion question is asked.
  if (outcome_.cancelled) {
    // No new question after a cancel: what failed so far is only listed.
    for (int i = 0; i < static_cast<int>(failed.size()); ++i) {
      outcome_.failures.push_back({failed[i].path, reasons[i]});
    }
    Finish();
    return;
  }
  AskThenRemove(std::move(failed), DeleteQuestion::Kind::kTrashFailed, reasons);
}

void FileDeleter::OnRemoveDone() {
  std::shared_ptr<Job> job = std::move(job_);
  const RemoveResult& result = job->remove_result;
  outcome_.removed += result.items_removed;
  // The OR keeps any cancel already recorded in this run.
  outcome_.cancelled = outcome_.cancelled || result.cancelled;
  for (const RemoveFailure& failure : result.failures) {
    outcome_.failures.push_back({FromNative(failure.path), RemoveFailureText(failure)});
  }
  Finish();
}

void FileDeleter::Finish() {
  items_.clear();
  if (!outcome_.failures.empty()) report_(parent_, outcome_.failures);
  // running_ is cleared before the signal, so a slot may call Start again.
  running_ = false;
  emit finished(outcome_);
}

}  // namespace quarvel
