// Deleting the items the user selected, to the trash or permanently, without blocking the
// window.
//
// Both ask first, naming the number of items, their total size and the first names; the
// items that cannot go to the trash are offered, named and sized, for a permanent delete in a
// question of their own. The work runs on a worker thread; a progress dialog with Cancel
// appears when it takes longer than half a second, or at once for many items; what could not
// be deleted is listed at the end in one dialog, each item with its reason.
//
// Right before acting on an item the worker checks that it is still what the scan saw (same
// type, and for a file or link the same size and modification time); an item that is gone or
// changed is left alone and named. Items reach the file system by their exact bytes only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/views/format.h"
#include "gui/fileops/delete_dialogs.h"
#include "gui/fileops/item_path.h"
#include "gui/session/job_runner.h"

class QWidget;

namespace quarvel {

struct DeleteItem {
  ItemPath path;
  uint64_t size = 0;        // bytes as the scan knows them, named in the questions
  uint64_t item_count = 1;  // files and folders it holds, itself included, for the progress
};

struct DeleteOutcome {
  uint64_t removed = 0;    // items moved to the trash or removed (files and folders)
  bool declined = false;   // the user answered No to a question
  bool cancelled = false;  // the user cancelled the progress
  std::vector<DeleteFailure> failures;
  // The given items that are gone now, removed or trashed whole, by their bytes.
  QByteArrayList removed_paths;
};

class FileDeleter : public QObject {
  Q_OBJECT

 public:
  // Asks a question; true for Yes. The default shows AskDeleteQuestion.
  using AskFunction = std::function<bool(QWidget* parent, const DeleteQuestion& question)>;
  // Shows what could not be deleted. The default shows ShowDeleteFailures.
  using ReportFunction =
      std::function<void(QWidget* parent, const std::vector<DeleteFailure>& failures)>;

  explicit FileDeleter(QObject* parent = nullptr);
  ~FileDeleter() override;  // cancels a running deletion and waits for it

  void SetAskFunction(AskFunction ask) { ask_ = std::move(ask); }
  void SetReportFunction(ReportFunction report) { report_ = std::move(report); }
  // The size texts of the questions.
  void SetSizeFormat(const SizeFormat& format) { size_format_ = format; }

  // Deletes the items; an item inside another one given is left out, as its folder covers it.
  // Returns false, doing nothing, when there is nothing to delete or a deletion is running;
  // otherwise finished() follows, also when the user answers No.
  bool Start(QWidget* parent, std::vector<DeleteItem> items, bool to_trash);
  bool IsRunning() const { return running_; }

  // The progress dialog while it is shown, else nullptr.
  DeleteProgressDialog* ProgressDialog() const { return progress_; }
  // Called on the worker thread after every item; lets tests slow the work down.
  void SetItemHook(std::function<void()> hook) { item_hook_ = std::move(hook); }

  // How long the work runs before its progress shows, and from how many items on it shows
  // at once.
  static constexpr int kProgressDelayMs = 500;
  static constexpr uint64_t kManyItems = 1000;

 signals:
  void finished(const quarvel::DeleteOutcome& outcome);

 public:
  struct Job;  // one worker run (file_delete.cpp)

 private:
  void AskThenRemove(std::vector<DeleteItem> items, DeleteQuestion::Kind kind,
                     const QStringList& reasons);
  void Run(std::vector<DeleteItem> items, bool to_trash);
  void Poll();
  void OnJobDone();
  void Finish();
  DeleteQuestion MakeQuestion(const std::vector<DeleteItem>& items, DeleteQuestion::Kind kind,
                              const QStringList& reasons) const;

  AskFunction ask_;
  ReportFunction report_;
  SizeFormat size_format_;
  std::function<void()> item_hook_;

  QPointer<QWidget> parent_;
  bool running_ = false;
  std::vector<DeleteItem> items_;  // what the running job works on
  DeleteOutcome outcome_;
  std::shared_ptr<Job> job_;
  JobRunner runner_;  // the deletion's worker; its completion ends the job here
  QTimer poll_;
  qint64 started_ms_ = 0;
  QPointer<DeleteProgressDialog> progress_;
};

}  // namespace quarvel

Q_DECLARE_METATYPE(quarvel::DeleteOutcome)
