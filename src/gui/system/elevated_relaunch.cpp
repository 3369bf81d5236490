#include "gui/system/elevated_relaunch.h"

#include <QStringList>

#include "core/app/elevation.h"
#include "core/platform/detached_start.h"
#include "gui/system/qt_text.h"

namespace quarvel {

namespace {

QStringList ArgumentsOf(const std::vector<std::string>& command) {
  QStringList arguments;
  for (size_t i = 1; i < command.size(); ++i) arguments << ToQString(command[i]);
  return arguments;
}

}  // namespace

ElevatedRelaunch::ElevatedRelaunch(QObject* parent) : QObject(parent) {}

ElevatedRelaunch::~ElevatedRelaunch() {
  // The elevated instance lives on when the window goes first; only the handle is dropped.
  if (process_ != nullptr) {
    process_->disconnect(this);
    process_->setParent(nullptr);
    process_->deleteLater();
  }
}

bool ElevatedRelaunch::Running() const {
  return process_ != nullptr && process_->state() != QProcess::NotRunning;
}

void ElevatedRelaunch::Start(const std::vector<std::string>& command) {
  if (Running()) {
    emit failed(Tr("Quarvel is already being restarted as administrator."));
    return;
  }
  if (command.empty() || command.front().empty()) {
    emit failed(Tr(PkexecMissingMessage()));
    return;
  }
  if (process_ != nullptr) process_->deleteLater();
  process_ = new QProcess(this);
  // The elevated instance writes nothing the window needs; its output goes where ours goes.
  process_->setProcessChannelMode(QProcess::ForwardedChannels);
  process_->setStandardInputFile(QProcess::nullDevice());
  connect(process_, &QProcess::started, this, &ElevatedRelaunch::started);
  connect(process_, &QProcess::finished, this, &ElevatedRelaunch::OnFinished);
  connect(process_, &QProcess::errorOccurred, this, &ElevatedRelaunch::OnError);
  process_->start(ToQString(command.front()), ArgumentsOf(command));
}

void ElevatedRelaunch::OnError(QProcess::ProcessError error) {
  // A crash and the like also end in finished(); only a failed start comes here alone.
  if (error == QProcess::FailedToStart) emit failed(Tr(PkexecMissingMessage()));
}

void ElevatedRelaunch::OnFinished(int exit_code, QProcess::ExitStatus status) {
  if (status != QProcess::NormalExit) {
    emit failed(Tr("The administrator instance of Quarvel ended unexpectedly."));
    return;
  }
  if (const char* refusal = RelaunchFailureMessage(exit_code)) {
    emit failed(Tr(refusal));
    return;
  }
  emit finished(exit_code);
}

bool StartDetachedCommand(const std::vector<std::string>& command, QString* error) {
  if (command.empty()) return false;
  // Byte arguments: the program's own path or a folder given to it may not be UTF-8.
  DetachedCommand detached;
  detached.argv = command;
  const bool ok = StartDetached(detached) == 0;
  if (!ok && error != nullptr) {
    *error = Tr("Quarvel could not be started again.");
  }
  return ok;
}

}  // namespace quarvel
