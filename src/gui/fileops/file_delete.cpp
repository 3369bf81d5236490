/*
 * Deletes the items the user chose, either to the trash or permanently, on a worker thread while
 * the window stays responsive. Start reduces the items to the outermost paths and asks first. Run
 * then builds WorkItems and a shared Job and hands RunJob to runner_. While the worker runs, a
 * QTimer on the GUI thread copies the Job's atomic counter and mutex-guarded current path into the
 * progress dialog. When the worker ends, OnJobDone folds the Job into outcome_ and offers any item
 * no trash could take for a permanent delete, which runs a second job. Finish reports the
 * failures, clears running_ and emits finished.
 */
#include "gui/fileops/file_delete.h"

#include <sys/stat.h>

#include <QDateTime>
#include <QWidget>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "core/platform/item_check.h"
#include "core/platform/remove_tree.h"
#include "core/platform/trash.h"
#include "gui/system/qt_text.h"

namespace quarvel {
namespace {

// How many items a question names before it says how many more there are.
constexpr int kNamedItems = 5;
// Interval in milliseconds at which Poll reads the worker's progress on the GUI thread.
constexpr int kPollMs = 100;

// Why an item stayed, as the worker finds it; turned into text on the GUI thread.
struct ItemFailure {
  enum class Kind {
    kGone,     // nothing is at the path any more
    kChanged,  // something else is there than the scan saw
    kSystem,   // errno `error`
    kRemove,   // the permanent removal's own failure
    kNoTrash,  // no trash can take it; `detail` says why
    kTrash,    // the trash refused it; `detail` says why
  };
  std::string path;
  // Defaults to kSystem, so a failure that FailureOf builds without setting a kind reads as the
  // errno in `error`.
  Kind kind = Kind::kSystem;
  int error = 0;
  std::string detail;
  // Filled only for kRemove, with the removal's failure copied whole, so FailureText can word it
  // by that failure's own kind.
  RemoveFailure remove;
  // For kRemove, `path` can name an entry deep inside the item while this stays the given item's
  // index; OnJobDone uses it to pick the DeleteItem to offer again.
  size_t item = 0;  // the index of the given item it belongs to
};

// The errno text in the locale's 8-bit encoding, for errors the check or the trash reports.
QString SystemText(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

// Kinds the removal detects itself get fixed texts; kSystem falls through to the reason string the
// removal recorded.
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

// kNoTrash appends its detail in parentheses only when there is one; kTrash shows the detail
// alone; kGone and kChanged are fixed texts; kSystem and any kind not handled fall through to the
// errno text.
QString FailureText(const ItemFailure& failure) {
  switch (failure.kind) {
    case ItemFailure::Kind::kGone:
      return Tr("no longer exists");
    case ItemFailure::Kind::kChanged:
      return Tr("changed since the scan");
    case ItemFailure::Kind::kRemove:
      return RemoveFailureText(failure.remove);
    case ItemFailure::Kind::kNoTrash:
      return Tr("no trash folder can be used on its file system") +
             (failure.detail.empty()
                  ? QString()
                  : QStringLiteral(" (") + ReadablePath(QByteArray::fromStdString(failure.detail)) +
                        QLatin1Char(')'));
    case ItemFailure::Kind::kTrash:
      return ReadablePath(QByteArray::fromStdString(failure.detail));
    case ItemFailure::Kind::kSystem:
      break;
  }
  return SystemText(failure.error);
}

}  // namespace

// One worker run: what the worker reports while it runs, and its result once `done` is set.
struct FileDeleter::Job {
  bool trash = false;
  uint64_t total = 0;  // 0: unknown
  // Set by the dialog's Cancel or by the runner's stop; RunJob reads it before each item and
  // RemovePaths reads it inside an item through options.cancel.
  std::atomic<bool> cancel{false};
  // Atomic because the worker writes it while Poll reads it on the GUI thread; it counts progress
  // units, not removed entries.
  std::atomic<uint64_t> handled{0};
  std::mutex mutex;
  std::string current;  // guarded by mutex
  // The results, read by the completion once the worker has ended.
  uint64_t removed = 0;
  // Set when a cancel ended the loop early; the items after that point were never touched.
  bool cancelled = false;
  std::vector<size_t> removed_items;  // indices of the given items that are gone whole
  // In the order the worker met them; OnJobDone keeps that order, so the reasons line up with the
  // items it offers again.
  std::vector<ItemFailure> failures;

  // Written by the worker and read by Poll; the mutex is needed because a std::string cannot be
  // read while it is being assigned, and Current returns a copy so the lock is not held while the
  // GUI uses the text.
  void SetCurrent(std::string_view path) {
    std::lock_guard lock(mutex);
    current.assign(path);
  }
  std::string Current() {
    std::lock_guard lock(mutex);
    return current;
  }
};

namespace {

// `count` is how far this item advances `handled`: 1 per item for the trash, the item's whole
// item_count for a permanent delete.
struct WorkItem {
  std::string path;
  ScannedItem scanned;
  uint64_t count = 1;
};

// A failure tied to a path and to the index of its given item; the caller sets the kind and
// details.
ItemFailure FailureOf(const std::string& path, size_t item) {
  ItemFailure failure;
  failure.path = path;
  failure.item = item;
  return failure;
}

// The worker: every item is checked against the scan right before it is acted on.
void RunJob(FileDeleter::Job& job, const std::vector<WorkItem>& items,
            const std::function<void()>& hook, const TrashEnvironment& trash_env) {
  // Cancel is checked only between items, so a trash move that has started is never interrupted,
  // while a permanent removal also watches the flag inside the item.
  for (size_t i = 0; i < items.size(); ++i) {
    if (job.cancel.load()) {
      job.cancelled = true;
      break;
    }
    const WorkItem& item = items[i];
    job.SetCurrent(item.path);
    // Done right before acting, so anything replaced or removed since the scan is left alone and
    // named.
    const ItemCheck check = CheckItemUnchanged(item.path, item.scanned);
    if (check.status != ItemCheck::Status::kUnchanged) {
      ItemFailure failure = FailureOf(item.path, i);
      // Any status other than gone or changed is reported as a system error with the errno the
      // check returned.
      failure.kind = check.status == ItemCheck::Status::kGone      ? ItemFailure::Kind::kGone
                     : check.status == ItemCheck::Status::kChanged ? ItemFailure::Kind::kChanged
                                                                   : ItemFailure::Kind::kSystem;
      failure.error = check.error;
      job.failures.push_back(std::move(failure));
    } else if (job.trash) {
      const TrashOutcome outcome = MoveItemToTrash(item.path, trash_env);
      if (outcome.status == TrashOutcome::Status::kMoved) {
        // A trashed item counts once in `removed`, however much it holds.
        job.removed += 1;
        job.removed_items.push_back(i);
      } else {
        ItemFailure failure = FailureOf(item.path, i);
        failure.kind = outcome.status == TrashOutcome::Status::kNoTrash
                           ? ItemFailure::Kind::kNoTrash
                           : ItemFailure::Kind::kTrash;
        failure.error = outcome.error;
        failure.detail = outcome.reason;
        job.failures.push_back(std::move(failure));
      }
    } else {
      RemoveOptions options;
      options.cancel = &job.cancel;
      // RemovePaths reports progress relative to this one call, so it is added to what earlier
      // items contributed: with 40 before and 7 entries removed so far, handled becomes 47.
      const uint64_t before = job.handled.load();
      options.on_progress = [&](const RemoveProgress& progress) {
        job.handled = before + progress.items_removed;
        job.SetCurrent(progress.current_path);
        if (hook) hook();
      };
      // One path per call, so every failure it returns belongs to item i.
      const RemoveResult result = RemovePaths({item.path}, options);
      // Unlike the trash, this adds every file and folder removed inside the item.
      job.removed += result.items_removed;
      for (const RemoveFailure& remove : result.failures) {
        ItemFailure failure = FailureOf(remove.path, i);
        failure.kind = ItemFailure::Kind::kRemove;
        failure.remove = remove;
        job.failures.push_back(std::move(failure));
      }
      // The failures found before the cancel are still recorded above; the loop then stops.
      if (result.cancelled) {
        job.cancelled = true;
        break;
      }
      // The item counts as gone whole only if the removal reported no failure and nothing is left
      // at the path; a single failure deep inside keeps it out of removed_items.
      struct stat st {};
      if (result.failures.empty() && ::lstat(item.path.c_str(), &st) != 0) {
        job.removed_items.push_back(i);
      }
      // Skips the shared step below, because the progress callback has already advanced `handled`
      // for this item.
      continue;
    }
    // A failed check or a trash move advances by the item's whole count at once, so a skipped
    // folder of 50 entries still moves the progress by 50.
    job.handled += item.count;
    if (hook) hook();
  }
}

}  // namespace

// Registering DeleteOutcome lets finished() carry it across queued connections; the ask and report
// defaults can be replaced before Start.
FileDeleter::FileDeleter(QObject* parent) : QObject(parent) {
  qRegisterMetaType<quarvel::DeleteOutcome>();
  ask_ = AskDeleteQuestion;
  report_ = ShowDeleteFailures;
  poll_.setInterval(kPollMs);
  connect(&poll_, &QTimer::timeout, this, &FileDeleter::Poll);
}

FileDeleter::~FileDeleter() {
  // The runner waits for a running job (asked to stop through its token) as it goes.
  runner_.StopAll();
  // Deletes the dialog only if it still exists: QPointer becomes null once the dialog is gone, and
  // deleting null does nothing.
  delete progress_.data();
}

bool FileDeleter::Start(QWidget* parent, std::vector<DeleteItem> items, bool to_trash) {
  // Refused while a run, its questions or its retry is still under way; running_ clears only in
  // Finish.
  if (running_) return false;
  // Only the outermost items: a folder's removal covers everything inside it.
  std::vector<std::string> paths;
  // Maps each reduced path to the first given index that produced it, so a duplicate path keeps
  // the size and scan of its first item.
  std::map<std::string, size_t> first_of;
  for (size_t i = 0; i < items.size(); ++i) {
    // Each item's path is reduced on its own first; an item for which nothing is returned is
    // dropped.
    const std::vector<std::string> own = OutermostPaths({items[i].path.native.toStdString()});
    if (own.empty()) continue;
    first_of.emplace(own.front(), i);
    paths.push_back(own.front());
  }
  std::vector<DeleteItem> outermost;
  // The second pass over all paths drops those inside another given one (with "/a" and "/a/b",
  // only "/a" stays); each survivor takes its first item's data and the bytes returned here.
  for (const std::string& path : OutermostPaths(paths)) {
    DeleteItem item = items[first_of.at(path)];
    item.path.native = QByteArray::fromStdString(path);
    outermost.push_back(std::move(item));
  }
  // Returns without setting running_ and without emitting finished.
  if (outermost.empty()) return false;

  // From here on finished() always follows, also when the user answers No.
  running_ = true;
  parent_ = parent;
  // A fresh outcome for this Start; a retry later adds to it rather than resetting it.
  outcome_ = DeleteOutcome();
  if (to_trash) {
    // The trash question is asked here; the permanent one goes through AskThenRemove, which also
    // serves the retry of items the trash refused.
    if (!ask_(parent_, MakeQuestion(outermost, DeleteQuestion::Kind::kMoveToTrash, {}))) {
      outcome_.declined = true;
      Finish();
      return true;
    }
    Run(std::move(outermost), true);
  } else {
    AskThenRemove(std::move(outermost), DeleteQuestion::Kind::kDeletePermanently, {});
  }
  return true;
}

DeleteQuestion FileDeleter::MakeQuestion(const std::vector<DeleteItem>& items,
                                         DeleteQuestion::Kind kind,
                                         const QStringList& reasons) const {
  // total_size is the sum of the scan sizes of the items named, shown next to the count.
  DeleteQuestion question;
  question.kind = kind;
  for (const DeleteItem& item : items) {
    question.paths << item.path.text;
    question.total_size += item.size;
  }
  const QString size = ToQString(FormatSize(question.total_size, size_format_)).trimmed();
  const QString count =
      ToQString(FormatCount(static_cast<int64_t>(items.size()), size_format_.number));
  const bool trash_failed = kind == DeleteQuestion::Kind::kTrashFailed;
  QStringList lines;
  // One item is named inline; several list at most kNamedItems names, then the rest as a count: 8
  // items list 5 names and "and 3 more".
  if (kind == DeleteQuestion::Kind::kMoveToTrash) {
    // Undoable from the trash, but it still names what leaves its place.
    lines << (items.size() == 1 ? Tr("Move \"%1\" (%2) to the trash?").arg(items[0].path.text, size)
                                : Tr("Move these %1 items (%2) to the trash?").arg(count, size));
    for (int i = 0; items.size() > 1 && i < kNamedItems && i < static_cast<int>(items.size());
         ++i) {
      lines << items[i].path.text;
    }
    if (items.size() > kNamedItems) {
      lines << Tr("and %1 more")
                   .arg(ToQString(FormatCount(static_cast<int64_t>(items.size()) - kNamedItems,
                                              size_format_.number)));
    }
    question.text = lines.join(QLatin1Char('\n'));
    return question;
  }
  // Both the first permanent question and the trash-failed retry take this path; reasons.value(i)
  // gives an empty text when there is no reason at index i.
  if (items.size() == 1) {
    lines << (trash_failed ? Tr("\"%1\" (%2) cannot be moved to the trash: %3")
                                 .arg(items[0].path.text, size, reasons.value(0))
                           : Tr("Delete \"%1\" (%2) permanently?").arg(items[0].path.text, size));
    if (trash_failed) lines << Tr("Delete it permanently instead?");
  } else {
    lines << (trash_failed ? Tr("These %1 items (%2) cannot be moved to the trash:")
                           : Tr("Delete these %1 items (%2) permanently?"))
                 .arg(count, size);
    // Blank lines set the list of names apart from the question and the warning.
    lines << QString();
    for (int i = 0; i < kNamedItems && i < static_cast<int>(items.size()); ++i) {
      lines << (trash_failed ? items[i].path.text + QStringLiteral(": ") + reasons.value(i)
                             : items[i].path.text);
    }
    if (items.size() > kNamedItems) {
      lines << Tr("and %1 more")
                   .arg(ToQString(FormatCount(static_cast<int64_t>(items.size()) - kNamedItems,
                                              size_format_.number)));
    }
    lines << QString();
    if (trash_failed) lines << Tr("Delete them permanently instead?");
  }
  // Every question except the trash one ends with this warning, since neither delete can be
  // undone.
  lines << Tr("No undelete possible.");
  question.text = lines.join(QLatin1Char('\n'));
  return question;
}

// A No here ends the whole run with `declined`; after a trash run, whatever that run already
// removed stays counted in outcome_.
void FileDeleter::AskThenRemove(std::vector<DeleteItem> items, DeleteQuestion::Kind kind,
                                const QStringList& reasons) {
  if (!ask_(parent_, MakeQuestion(items, kind, reasons))) {
    outcome_.declined = true;
    Finish();
    return;
  }
  Run(std::move(items), false);
}

void FileDeleter::Run(std::vector<DeleteItem> items, bool to_trash) {
  // Kept so OnJobDone can map the worker's item indices back to DeleteItems.
  items_ = std::move(items);
  std::vector<WorkItem> work;
  uint64_t total = 0;
  for (const DeleteItem& item : items_) {
    const uint64_t count = to_trash ? 1 : item.item_count;
    work.push_back({item.path.native.toStdString(), item.path.scanned, count});
    total += count;
  }
  // A new Job for each run; the worker, the Cancel connection and the completion share it by
  // shared_ptr, so it outlives job_ being moved out in OnJobDone.
  job_ = std::make_shared<Job>();
  job_->trash = to_trash;
  job_->total = total;
  runner_.Run(
      [job = job_, work = std::move(work), hook = item_hook_,
       env = TrashEnvironment::FromProcess()](std::stop_token stop) {
        // Turns the runner's stop request into the same cancel flag the dialog sets.
        std::stop_callback cancel(stop, [job] { job->cancel = true; });
        RunJob(*job, work, hook, env);
      },
      [this] {
        poll_.stop();
        delete progress_.data();
        OnJobDone();
      });
  started_ms_ = QDateTime::currentMSecsSinceEpoch();
  progress_ = new DeleteProgressDialog(parent_,
                                       to_trash ? Tr("Moving to the trash...") : Tr("Deleting..."));
  connect(progress_, &DeleteProgressDialog::cancelRequested, this,
          [job = job_] { job->cancel = true; });
  progress_->SetProgress(0, total, QString());
  // With 1200 units the dialog shows at once; with 10 it shows only if Poll finds the work still
  // running after kProgressDelayMs.
  if (total >= kManyItems) progress_->show();
  poll_.start();
}

void FileDeleter::Poll() {
  // The dialog may already be gone, and then there is nothing to update.
  if (!progress_) return;
  progress_->SetProgress(job_->handled, job_->total,
                         ReadablePath(QByteArray::fromStdString(job_->Current())));
  if (!progress_->isVisible() &&
      QDateTime::currentMSecsSinceEpoch() - started_ms_ >= kProgressDelayMs) {
    progress_->show();
  }
}

void FileDeleter::OnJobDone() {
  // Moving out leaves job_ empty until a retry's Run makes a new one.
  const std::shared_ptr<Job> job = std::move(job_);
  outcome_.removed += job->removed;
  // Stays set once any run of this Start was cancelled, so a cancel also lists, rather than
  // offers, the later no-trash items.
  outcome_.cancelled = outcome_.cancelled || job->cancelled;
  for (const size_t i : job->removed_items) outcome_.removed_paths.append(items_[i].path.native);
  // Items no trash can take are offered for a permanent delete (not after a cancel: what
  // failed so far is only listed); every other failure is listed at the end.
  std::vector<DeleteItem> no_trash;
  QStringList reasons;
  // `reasons` is filled in the same order as `no_trash`, which MakeQuestion relies on when it
  // pairs reasons.value(i) with items[i].
  for (const ItemFailure& failure : job->failures) {
    if (failure.kind == ItemFailure::Kind::kNoTrash && !outcome_.cancelled) {
      no_trash.push_back(items_[failure.item]);
      reasons << FailureText(failure);
      continue;
    }
    outcome_.failures.push_back(
        {ReadablePath(QByteArray::fromStdString(failure.path)), FailureText(failure)});
  }
  if (no_trash.empty()) {
    Finish();
    return;
  }
  // The retry's Run replaces items_, so the indices of its Job refer to the no-trash items only.
  AskThenRemove(std::move(no_trash), DeleteQuestion::Kind::kTrashFailed, reasons);
}

void FileDeleter::Finish() {
  // running_ is cleared before the signal, so a slot connected to finished() may call Start again.
  items_.clear();
  if (!outcome_.failures.empty()) report_(parent_, outcome_.failures);
  running_ = false;
  emit finished(outcome_);
}

}  // namespace quarvel
