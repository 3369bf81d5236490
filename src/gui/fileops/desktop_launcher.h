// Handing items to the desktop: opening them with the default application, showing them in
// the file manager, starting a terminal in a folder, and the texts these actions need (the
// question before many windows open, the Copy Path text).
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QDBusConnection>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "gui/fileops/desktop_user.h"

namespace quarvel {

// Up to this many items open without a question.
inline constexpr qsizetype kOpenWithoutAsking = 5;

enum class OpenManyKind { kOpen, kExplore, kTerminal };

// The Yes/No question to ask before opening count items of the kind, or nothing when count
// is small enough to open at once.
std::optional<QString> OpenManyQuestion(OpenManyKind kind, qsizetype count);

// The Copy Path text: one path as it is; several each followed by a line feed, the last included.
QString CopyPathText(const QStringList& paths);

// Opens a file or folder (its exact bytes) with the desktop's default application through
// xdg-open, started as the desktop user. False when it failed or the desktop user is unknown
// (the item is then never opened as root).
bool OpenWithDesktopDefault(const QByteArray& path);

// The terminals tried after $TERMINAL and x-terminal-emulator, in order.
const QStringList& KnownTerminals();

// A terminal started in folder: the command in $TERMINAL, then x-terminal-emulator, then the
// first known terminal found on env's PATH. Nothing when none is found.
std::optional<LaunchCommand> TerminalCommand(const QProcessEnvironment& env,
                                             const QByteArray& folder);

// One file manager window: the folder with the selected items in it selected, or, when
// items is empty, the folder itself (it was selected on its own).
struct ExploreGroup {
  QByteArray folder;
  QByteArrayList items;
};

// Groups the selected paths by the folder that shows them, in order of first appearance: a
// file (or a symbolic link) is shown selected in its parent folder; a folder selected on
// its own opens itself unless items inside it are selected too.
std::vector<ExploreGroup> GroupForExplore(
    const QByteArrayList& paths, const std::function<bool(const QByteArray&)>& is_folder = {});

// Starts the desktop programs. The D-Bus connection reaching the file manager and the
// fallback opener are injectable, so tests can use a private bus and open nothing.
class DesktopLauncher : public QObject {
  Q_OBJECT

 public:
  using Opener = std::function<bool(const QByteArray& path)>;

  // The desktop user's session bus and OpenWithDesktopDefault.
  explicit DesktopLauncher(QObject* parent = nullptr);
  DesktopLauncher(const QDBusConnection& bus, Opener opener, QObject* parent = nullptr);

  // Replaces what opens a file or folder (tests record the paths instead).
  void SetOpener(Opener opener) { opener_ = std::move(opener); }

  // Opens every path with its default application; false when any of them failed.
  bool OpenPaths(const QByteArrayList& paths) const;

  // Asks the file manager (org.freedesktop.FileManager1) to show each group: ShowItems with
  // the items selected, or ShowFolders for a folder selected on its own. When the service is
  // missing or the call fails, the group's folder is opened with the opener instead. The
  // calls are asynchronous; ExploreDone reports each group's outcome.
  void Explore(const std::vector<ExploreGroup>& groups);

  // Starts a terminal in every folder, detached, as the desktop user. Returns an error text for the
  // message dialog, empty when all started.
  QString OpenTerminals(
      const QByteArrayList& folders,
      const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) const;

 signals:
  // shown_by_file_manager is false when the fallback opened the folder.
  void ExploreDone(const QByteArray& folder, bool shown_by_file_manager);

 private:
  void OpenFolderInstead(const QByteArray& folder);

  QDBusConnection bus_;
  Opener opener_;
};

}  // namespace quarvel
