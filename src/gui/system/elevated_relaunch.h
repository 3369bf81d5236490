// Starting this program again from the window: elevated through pkexec (asynchronously, so
// the window stays alive while the password is asked and can come back when it is refused),
// plainly with the same switches (restart), or without parameters (New Instance).
#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <string>
#include <vector>

namespace quarvel {

class ElevatedRelaunch : public QObject {
  Q_OBJECT

 public:
  explicit ElevatedRelaunch(QObject* parent = nullptr);
  ~ElevatedRelaunch() override;

  // Starts `command` (RelaunchElevatedCommand: pkexec first). Reports started() once pkexec
  // runs, or failed() at once when pkexec is missing or another launch is still running.
  void Start(const std::vector<std::string>& command);
  bool Running() const;

 signals:
  // pkexec runs and asks for the password; the window saves its settings and hides.
  void started();
  // The elevated instance did not run: pkexec missing or not startable, the authentication
  // dismissed (126) or refused (127), pkexec ended by a signal. text is translated, for the
  // message dialog; the window shows itself again.
  void failed(const QString& text);
  // The elevated instance ran and ended with this exit code; the window quits.
  void finished(int exit_code);

 private:
  void OnFinished(int exit_code, QProcess::ExitStatus status);
  void OnError(QProcess::ProcessError error);

  QProcess* process_ = nullptr;
};

// Starts a command detached (RestartProgramCommand, NewInstanceCommand): it outlives the
// window. False with the translated reason when it could not be started.
bool StartDetachedCommand(const std::vector<std::string>& command, QString* error = nullptr);

}  // namespace quarvel
