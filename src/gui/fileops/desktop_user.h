// Programs started for the user (an opener, a file manager, a terminal, an application from
// "Open With...") run as the user whose desktop the window is on. When Quarvel runs as root
// for another user's desktop (started through pkexec or sudo), they are started as that user
// through runuser, never with root's rights, and the file manager is asked on that user's
// own session bus.
#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QByteArrayList>
#include <QDBusConnection>
#include <QProcessEnvironment>
#include <QString>
#include <functional>
#include <optional>

namespace quarvel {

// A program with its arguments, environment and working folder, ready to start. Arguments
// and folder are bytes: a path among them reaches the program exactly as it is on disk.
struct LaunchCommand {
  QString program;
  QByteArrayList arguments;
  QProcessEnvironment environment;
  QByteArray working_directory;
};

// The user whose desktop a root process serves when it was started through pkexec
// (PKEXEC_UID) or sudo (SUDO_UID); nothing when euid is not 0 or neither is set.
std::optional<uid_t> ElevatedDesktopUid(const QProcessEnvironment& env, uid_t euid);

// The login name of a user id; nothing when the system does not know it.
using UserNameLookup = std::function<std::optional<QString>(uid_t uid)>;
std::optional<QString> SystemUserName(uid_t uid);

// The command as the desktop user runs it. Unchanged when this process is that user (not
// root, or root on its own desktop). For another user's desktop: `runuser -u <name> --
// <program> <arguments>` in the same working folder, with only the display and language
// settings of env and the runtime folder and session bus of /run/user/<uid>, nothing of
// root's own environment. Nothing when that user's name is unknown: the program is then not
// started at all rather than as root.
std::optional<LaunchCommand> AsDesktopUser(const LaunchCommand& command,
                                           const QProcessEnvironment& env, uid_t euid,
                                           const UserNameLookup& user_name = SystemUserName);

// Starts the command detached (it outlives this program) as the desktop user. Empty, or the
// reason it failed. Every program the window starts for the user goes through here.
QString StartAsDesktopUser(
    const LaunchCommand& command,
    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

// The session bus of the desktop user: this process's own, or for another user's desktop
// that user's bus at /run/user/<uid>/bus (root's own session bus would start the file
// manager as root).
QDBusConnection DesktopUserSessionBus();

}  // namespace quarvel
