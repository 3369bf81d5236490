// The dialogs of a deletion: its questions, its progress with Cancel, and the list of what
// could not be deleted.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;

namespace quarvel {

// A question before something is removed for good. Answering no keeps everything.
struct DeleteQuestion {
  enum class Kind {
    kDeletePermanently,  // the user chose a permanent delete
    kTrashFailed,        // these items could not go to the trash: delete them instead?
    kMoveToTrash,        // the user chose to move the items to the trash
  };
  Kind kind = Kind::kDeletePermanently;
  QString text;       // the whole question as shown
  QStringList paths;  // every item the question is about
  uint64_t total_size = 0;
};

struct DeleteFailure {
  QString path;
  QString reason;
};

// A warning box with Yes and No, No being the default; true for Yes.
bool AskDeleteQuestion(QWidget* parent, const DeleteQuestion& question);

// One dialog listing every item that stayed, with the reason.
void ShowDeleteFailures(QWidget* parent, const std::vector<DeleteFailure>& failures);

// Progress of a running deletion; Cancel asks the work to stop after the current item.
class DeleteProgressDialog : public QDialog {
  Q_OBJECT

 public:
  explicit DeleteProgressDialog(QWidget* parent, const QString& title);

  // `total` 0 shows a busy bar; `done` past `total` switches to it too.
  void SetProgress(uint64_t done, uint64_t total, const QString& current_path);
  bool CancelRequested() const { return cancel_requested_; }
  QPushButton* CancelButton() const { return cancel_; }

 signals:
  void cancelRequested();

 protected:
  void reject() override;  // Escape and the close button cancel as the button does

 private:
  QLabel* status_ = nullptr;
  QLabel* path_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* cancel_ = nullptr;
  bool cancel_requested_ = false;
};

}  // namespace quarvel
