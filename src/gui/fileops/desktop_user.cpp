/*
 * Rewrites program launches so they run as the user whose desktop this is. When this process is
 * root and PKEXEC_UID or SUDO_UID names a nonzero user, the command is wrapped in runuser for that
 * user's name and given an environment built from scratch: a fixed PATH, the display and language
 * settings copied over, and that user's runtime folder and session bus. Otherwise the command is
 * left as it is. StartAsDesktopUser applies this rewrite and then starts the result detached, and
 * DesktopUserSessionBus picks the bus with the same rule.
 */
#include "gui/fileops/desktop_user.h"

#include <pwd.h>
#include <unistd.h>

#include <QFile>
#include <QStandardPaths>
#include <vector>

#include "core/platform/detached_start.h"
#include "gui/fileops/item_path.h"
#include "gui/system/qt_text.h"

namespace quarvel {

namespace {

QString RuntimeFolderOf(uid_t uid) {
  // For uid 1000 this gives "/run/user/1000".
  return QStringLiteral("/run/user/") + QString::number(uid);
}

// What a program of the desktop user needs of this process's environment: the display and
// the language. The runtime folder and session bus are the user's own.
QProcessEnvironment DesktopUserEnvironment(const QProcessEnvironment& env, uid_t uid) {
  // Starts empty, so nothing else of root's environment reaches the program.
  QProcessEnvironment user_env;
  user_env.insert(QStringLiteral("PATH"),
                  QStringLiteral("/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"));
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "XDG_CURRENT_DESKTOP",
                           "XDG_SESSION_TYPE", "DESKTOP_SESSION", "LANG", "LANGUAGE", "LC_ALL"}) {
    const QString key = QString::fromLatin1(name);
    // A listed variable missing from env is left unset, not set empty.
    if (env.contains(key)) user_env.insert(key, env.value(key));
  }
  const QString runtime_dir = RuntimeFolderOf(uid);
  user_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_dir);
  // For uid 1000 this gives "unix:path=/run/user/1000/bus".
  user_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                  QStringLiteral("unix:path=") + runtime_dir + QStringLiteral("/bus"));
  return user_env;
}

QString RunuserProgram() {
  const QString found = QStandardPaths::findExecutable(
      QStringLiteral("runuser"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                  QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
  // Falls back to the bare name when runuser is not in any of these folders.
  return found.isEmpty() ? QStringLiteral("runuser") : found;
}

QString StartDetachedNow(const LaunchCommand& command) {
  DetachedCommand detached;
  detached.argv.push_back(QFile::encodeName(command.program).toStdString());
  for (const QByteArray& argument : command.arguments) {
    detached.argv.push_back(argument.toStdString());
  }
  detached.working_folder = command.working_directory.toStdString();
  // The program sees only the entries of command.environment, each "NAME=value".
  detached.inherit_environment = false;
  for (const QString& entry : command.environment.toStringList()) {
    detached.environment.push_back(entry.toLocal8Bit().toStdString());
  }
  std::string error;
  // A nonzero result means the start failed, and error holds the reason.
  if (quarvel::StartDetached(detached, &error) != 0) {
    return ReadablePath(QByteArray::fromStdString(error));  // it may hold the folder's bytes
  }
  return {};
}

}  // namespace

std::optional<uid_t> ElevatedDesktopUid(const QProcessEnvironment& env, uid_t euid) {
  if (euid != 0) return std::nullopt;
  // PKEXEC_UID is checked before SUDO_UID; a value that is not a number, or is 0, is passed over.
  for (const char* name : {"PKEXEC_UID", "SUDO_UID"}) {
    bool ok = false;
    const uint uid = env.value(QString::fromLatin1(name)).toUInt(&ok);
    if (ok && uid != 0) return static_cast<uid_t>(uid);
  }
  return std::nullopt;
}

std::optional<QString> SystemUserName(uid_t uid) {
  const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf may give -1 when there is no fixed limit; 16384 bytes is used then.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* result = nullptr;
  // getpwuid_r returns 0 with a null result when the uid has no entry; both cases give nothing.
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &result) != 0 || !result) {
    return std::nullopt;
  }
  return QString::fromLocal8Bit(result->pw_name);
}

std::optional<LaunchCommand> AsDesktopUser(const LaunchCommand& command,
                                           const QProcessEnvironment& env, uid_t euid,
                                           const UserNameLookup& user_name) {
  const std::optional<uid_t> uid = ElevatedDesktopUid(env, euid);
  // Not elevated: the command is returned unchanged, environment included.
  if (!uid) return command;
  const std::optional<QString> name = user_name(*uid);
  // An empty name is refused as well, so the program is never started as root in its place.
  if (!name || name->isEmpty()) return std::nullopt;
  // The "--" keeps runuser from reading the program or its arguments as its own options.
  QByteArrayList arguments = {"-u", name->toLocal8Bit(), "--", QFile::encodeName(command.program)};
  arguments += command.arguments;
  return LaunchCommand{RunuserProgram(), arguments, DesktopUserEnvironment(env, *uid),
                       command.working_directory};
}

QString StartAsDesktopUser(const LaunchCommand& command, const QProcessEnvironment& env) {
  // Uses this process's real effective uid and the system user lookup.
  const std::optional<LaunchCommand> as_user = AsDesktopUser(command, env, ::geteuid());
  if (!as_user) {
    return Tr("The user of this desktop is unknown; the program is not started as root.");
  }
  return StartDetachedNow(*as_user);
}

QDBusConnection DesktopUserSessionBus() {
  const std::optional<uid_t> uid =
      ElevatedDesktopUid(QProcessEnvironment::systemEnvironment(), ::geteuid());
  if (!uid) return QDBusConnection::sessionBus();
  // A named connection: Qt returns the existing connection when one with this name is already
  // open, so repeated calls share it.
  return QDBusConnection::connectToBus(
      QStringLiteral("unix:path=") + RuntimeFolderOf(*uid) + QStringLiteral("/bus"),
      QStringLiteral("quarvel-desktop-user-bus"));
}

}  // namespace quarvel
