/*
 * Builds the three dialogs of a deletion: a Yes/No warning that answers No unless Yes is chosen, a
 * modal list of the items that stayed with their reasons, and a progress dialog. The first two run
 * their own event loop with exec and return once closed. The progress dialog is fed through
 * SetProgress, and its Cancel button, Escape and the close button only raise a one-time
 * cancelRequested signal and never close it themselves.
 */
#include "gui/fileops/delete_dialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "gui/system/qt_text.h"

namespace quarvel {

bool AskDeleteQuestion(QWidget* parent, const DeleteQuestion& question) {
  QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(), question.text,
                  QMessageBox::Yes | QMessageBox::No, parent);
  // Enter and Escape both land on No, so only an explicit Yes starts the deletion.
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  // With one path or none there is no details section; with several, the expandable details list
  // them one a line.
  if (question.paths.size() > 1) box.setDetailedText(question.paths.join(QLatin1Char('\n')));
  // Any way of closing the box other than Yes gives false.
  return box.exec() == QMessageBox::Yes;
}

void ShowDeleteFailures(QWidget* parent, const std::vector<DeleteFailure>& failures) {
  // On the stack, so the child widgets parented to it are destroyed when the function returns.
  QDialog dialog(parent);
  dialog.setWindowTitle(QApplication::applicationDisplayName());
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(Tr("These items could not be deleted:"), &dialog));
  auto* list = new QTreeWidget(&dialog);
  list->setHeaderLabels({Tr("Item"), Tr("Reason")});
  list->setRootIsDecorated(false);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  for (const DeleteFailure& failure : failures) {
    // An item built with the tree as parent is appended to it and owned by it; an empty failures
    // vector leaves the tree empty.
    new QTreeWidgetItem(list, {failure.path, failure.reason});
  }
  // Only the path column is fitted; the reason column takes what is left.
  list->resizeColumnToContents(0);
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(Tr("确定"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  layout->addWidget(buttons);
  dialog.resize(640, 320);
  dialog.exec();
}

DeleteProgressDialog::DeleteProgressDialog(QWidget* parent, const QString& title)
    : QDialog(parent) {
  setWindowTitle(QApplication::applicationDisplayName());
  // Modal so the user cannot start other work on the items while the deletion runs.
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  status_ = new QLabel(title, this);
  layout->addWidget(status_);
  bar_ = new QProgressBar(this);
  layout->addWidget(bar_);
  // The path being worked on, elided in the middle so both ends stay readable.
  path_ = new QLabel(this);
  // Gives the middle elision in SetProgress a usable width before the dialog is laid out.
  path_->setMinimumWidth(420);
  path_->setTextInteractionFlags(Qt::NoTextInteraction);
  layout->addWidget(path_);
  auto* buttons = new QDialogButtonBox(this);
  cancel_ = buttons->addButton(Tr("取消"), QDialogButtonBox::RejectRole);
  // Routed to the overridden reject, so a click requests cancellation instead of closing the
  // dialog.
  connect(cancel_, &QPushButton::clicked, this, &DeleteProgressDialog::reject);
  layout->addWidget(buttons);
}

void DeleteProgressDialog::SetProgress(uint64_t done, uint64_t total, const QString& current_path) {
  // An unknown total, or a count that overran it, shows a busy bar rather than a wrong fraction.
  if (total == 0 || done > total) {
    bar_->setRange(0, 0);
  } else {
    // QProgressBar counts in int: scale large totals down.
    const uint64_t scale = total / 1000000 + 1;
    bar_->setRange(0, static_cast<int>(total / scale));
    bar_->setValue(static_cast<int>(done / scale));
  }
  const QFontMetrics metrics(path_->font());
  // Elided against the label's width at this call; a later resize does not re-elide until the next
  // update.
  path_->setText(metrics.elidedText(current_path, Qt::ElideMiddle, path_->width()));
}

void DeleteProgressDialog::reject() {
  // Escape, the close button and Cancel all arrive here; the flag makes the signal fire once.
  // QDialog::reject is not called, so the dialog stays open until its owner closes it.
  if (cancel_requested_) return;
  cancel_requested_ = true;
  cancel_->setEnabled(false);
  emit cancelRequested();
}

}  // namespace quarvel
