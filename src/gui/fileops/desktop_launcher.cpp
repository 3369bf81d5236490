#include "gui/fileops/desktop_launcher.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

#include "core/platform/detached_start.h"
#include "gui/fileops/item_path.h"
#include "gui/system/qt_text.h"

namespace quarvel {

namespace {

const QString kFileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString kFileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");
// The file manager may have to start first when the bus activates it.
constexpr int kFileManagerTimeoutMs = 10000;

bool IsFolderNotLink(const QByteArray& path) {
  struct stat st {};
  return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The program named by command, looked up on path_dirs unless it holds a slash.
QString FindProgram(const QString& command, const QStringList& path_dirs) {
  if (command.contains(QLatin1Char('/'))) {
    const QFileInfo info(command);
    return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
  }
  return QStandardPaths::findExecutable(command, path_dirs);
}

std::optional<QString> UserName(uid_t uid) {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* result = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &result) != 0 || !result) {
    return std::nullopt;
  }
  return QString::fromLocal8Bit(result->pw_name);
}

}  // namespace

QString StartDetached(const LaunchCommand& command) {
  DetachedCommand detached;
  detached.argv.push_back(QFile::encodeName(command.program).toStdString());
  for (const QByteArray& argument : command.arguments)
    detached.argv.push_back(argument.toStdString());
  detached.working_folder = command.working_directory.toStdString();
  detached.inherit_environment = false;
  for (const QString& entry : command.environment.toStringList()) {
    detached.environment.push_back(entry.toLocal8Bit().toStdString());
  }
  std::string error;
  if (quarvel::StartDetached(detached, &error) != 0) {
    return ReadablePath(QByteArray::fromStdString(error));  // it may hold the folder's bytes
  }
  return {};
}

std::optional<QString> OpenManyQuestion(OpenManyKind kind, qsizetype count) {
  if (count <= kOpenWithoutAsking) return std::nullopt;
  QString tail;
  switch (kind) {
    case OpenManyKind::kOpen:
      tail = Tr("文件 - 你确定?");
      break;
    case OpenManyKind::kExplore:
      tail = Tr("资源管理器窗口 - 你确定?");
      break;
    case OpenManyKind::kTerminal:
      tail = Tr("命令提示符窗口 - 你确定?");
      break;
  }
  return Tr("你即将打开") + QLatin1Char(' ') + QString::number(count) + QLatin1Char(' ') + tail;
}

QString CopyPathText(const QStringList& paths) {
  if (paths.size() == 1) return paths.front();
  QString text;
  // One path a line, with the line ends of this system.
  for (const QString& path : paths) text += path + QLatin1Char('\n');
  return text;
}

std::optional<uid_t> ElevatedDesktopUid(const QProcessEnvironment& env, uid_t euid) {
  if (euid != 0) return std::nullopt;
  for (const char* name : {"PKEXEC_UID", "SUDO_UID"}) {
    bool ok = false;
    const uint uid = env.value(QString::fromLatin1(name)).toUInt(&ok);
    if (ok && uid != 0) return static_cast<uid_t>(uid);
  }
  return std::nullopt;
}

LaunchCommand OpenAsDesktopUserCommand(const QString& user_name, uid_t uid,
                                       const QProcessEnvironment& env, const QByteArray& target) {
  // A clean environment: nothing of root's own settings reaches the user's programs.
  QProcessEnvironment user_env;
  user_env.insert(QStringLiteral("PATH"),
                  QStringLiteral("/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"));
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "XDG_CURRENT_DESKTOP",
                           "XDG_SESSION_TYPE", "DESKTOP_SESSION", "LANG", "LANGUAGE", "LC_ALL"}) {
    const QString key = QString::fromLatin1(name);
    if (env.contains(key)) user_env.insert(key, env.value(key));
  }
  const QString runtime_dir = QStringLiteral("/run/user/") + QString::number(uid);
  user_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_dir);
  user_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                  QStringLiteral("unix:path=") + runtime_dir + QStringLiteral("/bus"));

  QString runuser = QStandardPaths::findExecutable(
      QStringLiteral("runuser"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                  QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
  if (runuser.isEmpty()) runuser = QStringLiteral("runuser");
  return LaunchCommand{
      runuser, {"-u", user_name.toLocal8Bit(), "--", "xdg-open", target}, user_env, {}};
}

bool OpenWithDesktopDefault(const QByteArray& path) {
  const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (const std::optional<uid_t> uid = ElevatedDesktopUid(env, ::geteuid())) {
    const std::optional<QString> name = UserName(*uid);
    if (!name) return false;
    return StartDetached(OpenAsDesktopUserCommand(*name, *uid, env, path)).isEmpty();
  }
  // The path's own bytes, not a URL built from a display string: xdg-open hands them on.
  return StartDetached(LaunchCommand{QStringLiteral("xdg-open"), {path}, env, {}}).isEmpty();
}

const QStringList& KnownTerminals() {
  static const QStringList terminals = {
      QStringLiteral("gnome-terminal"), QStringLiteral("kgx"),
      QStringLiteral("konsole"),        QStringLiteral("xfce4-terminal"),
      QStringLiteral("mate-terminal"),  QStringLiteral("lxterminal"),
      QStringLiteral("qterminal"),      QStringLiteral("terminator"),
      QStringLiteral("tilix"),          QStringLiteral("alacritty"),
      QStringLiteral("kitty"),          QStringLiteral("foot"),
      QStringLiteral("wezterm"),        QStringLiteral("urxvt"),
      QStringLiteral("xterm")};
  return terminals;
}

std::optional<LaunchCommand> TerminalCommand(const QProcessEnvironment& env,
                                             const QByteArray& folder) {
  const QStringList path_dirs =
      env.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
  // $TERMINAL may carry arguments ("kitty --single-instance").
  QList<QStringList> candidates;
  const QStringList from_env = QProcess::splitCommand(env.value(QStringLiteral("TERMINAL")));
  if (!from_env.isEmpty()) candidates.append(from_env);
  candidates.append({QStringLiteral("x-terminal-emulator")});
  for (const QString& terminal : KnownTerminals()) candidates.append({terminal});

  for (const QStringList& candidate : candidates) {
    const QString program = FindProgram(candidate.front(), path_dirs);
    if (program.isEmpty()) continue;
    QByteArrayList arguments;
    for (const QString& argument : candidate.mid(1)) arguments.append(argument.toLocal8Bit());
    return LaunchCommand{program, arguments, env, folder};
  }
  return std::nullopt;
}

std::vector<ExploreGroup> GroupForExplore(const QByteArrayList& paths,
                                          const std::function<bool(const QByteArray&)>& is_folder) {
  const auto folder_test = is_folder ? is_folder : IsFolderNotLink;
  // One group per folder in order of first appearance: a folder stands for itself, anything
  // else for its parent.
  std::vector<ExploreGroup> groups;
  QHash<QByteArray, size_t> group_of_folder;
  QByteArrayList parents;
  parents.reserve(paths.size());
  for (const QByteArray& path : paths) {
    parents.append(NativeFolderOf(path));
    const QByteArray& folder = folder_test(path) ? path : parents.back();
    if (!group_of_folder.contains(folder)) {
      group_of_folder.insert(folder, groups.size());
      groups.push_back({folder, {}});
    }
  }
  // Every path is selected in the group of its parent folder, when there is one.
  QSet<QByteArray> added;
  for (qsizetype i = 0; i < paths.size(); ++i) {
    const auto group = group_of_folder.constFind(parents[i]);
    if (paths[i] == parents[i] || group == group_of_folder.constEnd()) continue;
    if (added.contains(paths[i])) continue;
    added.insert(paths[i]);
    groups[*group].items.append(paths[i]);
  }
  return groups;
}

DesktopLauncher::DesktopLauncher(QObject* parent)
    : DesktopLauncher(QDBusConnection::sessionBus(), OpenWithDesktopDefault, parent) {}

DesktopLauncher::DesktopLauncher(const QDBusConnection& bus, Opener opener, QObject* parent)
    : QObject(parent), bus_(bus), opener_(std::move(opener)) {}

bool DesktopLauncher::OpenPaths(const QByteArrayList& paths) const {
  bool all_opened = true;
  for (const QByteArray& path : paths) {
    if (!opener_(path)) all_opened = false;
  }
  return all_opened;
}

void DesktopLauncher::Explore(const std::vector<ExploreGroup>& groups) {
  for (const ExploreGroup& group : groups) {
    if (!bus_.isConnected()) {
      OpenFolderInstead(group.folder);
      continue;
    }
    const bool show_items = !group.items.isEmpty();
    QStringList uris;
    for (const QByteArray& path : show_items ? group.items : QByteArrayList{group.folder}) {
      uris.append(QString::fromLatin1(LocalFileUrl(path)));
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        kFileManagerService, kFileManagerPath, kFileManagerService,
        show_items ? QStringLiteral("ShowItems") : QStringLiteral("ShowFolders"));
    call << uris << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kFileManagerTimeoutMs), this);
    const QByteArray folder = group.folder;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, folder](QDBusPendingCallWatcher* finished) {
              finished->deleteLater();
              if (finished->isError()) {
                OpenFolderInstead(folder);
              } else {
                emit ExploreDone(folder, true);
              }
            });
  }
}

void DesktopLauncher::OpenFolderInstead(const QByteArray& folder) {
  opener_(folder);
  emit ExploreDone(folder, false);
}

QString DesktopLauncher::OpenTerminals(const QByteArrayList& folders,
                                       const QProcessEnvironment& env) const {
  QStringList failed;
  for (const QByteArray& folder : folders) {
    const std::optional<LaunchCommand> command = TerminalCommand(env, folder);
    if (!command) {
      return Tr("No terminal program was found. Set TERMINAL to the terminal you use.");
    }
    if (!StartDetached(*command).isEmpty()) failed.append(ReadablePath(folder));
  }
  if (failed.isEmpty()) return {};
  return Tr("The terminal could not be started in:") + QLatin1Char('\n') +
         failed.join(QLatin1Char('\n'));
}

}  // namespace quarvel
