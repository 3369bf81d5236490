/*
 * Turns a selection into desktop actions: opening items with their default application, showing
 * them in the file manager, and starting terminals in folders, plus the texts those actions ask or
 * copy. GroupForExplore first maps the selected paths to file manager windows, and
 * DesktopLauncher::Explore then sends one asynchronous FileManager1 call per group over the
 * injected bus, falling back to the injected opener when the bus is down or the call fails. Each
 * group's outcome comes back through ExploreDone. Every program start goes through
 * StartAsDesktopUser, so a root process never launches the opener or terminal with root's rights.
 */
#include "gui/fileops/desktop_launcher.h"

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

#include "gui/fileops/item_path.h"
#include "gui/system/qt_text.h"

namespace quarvel {

namespace {

// Used both as the bus name and as the interface name of the method calls in Explore.
const QString kFileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString kFileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");
// The file manager may have to start first when the bus activates it.
constexpr int kFileManagerTimeoutMs = 10000;

bool IsFolderNotLink(const QByteArray& path) {
  struct stat st {};
  // lstat, not stat: a symbolic link to a folder counts as a file and is shown selected in its
  // parent.
  return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The program named by command, looked up on path_dirs unless it holds a slash.
QString FindProgram(const QString& command, const QStringList& path_dirs) {
  // A command holding a slash is checked as given and is not searched on PATH; it must be an
  // executable file.
  if (command.contains(QLatin1Char('/'))) {
    const QFileInfo info(command);
    return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
  }
  return QStandardPaths::findExecutable(command, path_dirs);
}

}  // namespace

std::optional<QString> OpenManyQuestion(OpenManyKind kind, qsizetype count) {
  // Up to kOpenWithoutAsking (5) items need no question; 6 items produce one.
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
  // The question is the fixed opening, the count and the tail that names the kind of window.
  return Tr("你即将打开") + QLatin1Char(' ') + QString::number(count) + QLatin1Char(' ') + tail;
}

QString CopyPathText(const QStringList& paths) {
  // A single path comes back bare; ["/a", "/b"] gives "/a\n/b\n", each line ended.
  if (paths.size() == 1) return paths.front();
  QString text;
  // One path a line, with the line ends of this system.
  for (const QString& path : paths) text += path + QLatin1Char('\n');
  return text;
}

bool OpenWithDesktopDefault(const QByteArray& path) {
  // The path's own bytes, not a URL built from a display string: xdg-open hands them on.
  const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // True only when the start succeeded; whether the default application then opens the item is not
  // reported.
  return StartAsDesktopUser(LaunchCommand{QStringLiteral("xdg-open"), {path}, env, {}}, env)
      .isEmpty();
}

const QStringList& KnownTerminals() {
  // Built once on first use and shared by every later call.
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
  // The PATH of the given env is searched, not necessarily this process's own.
  const QStringList path_dirs =
      env.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
  // $TERMINAL may carry arguments ("kitty --single-instance").
  QList<QStringList> candidates;
  // Tried in order: $TERMINAL (split into program and arguments), then x-terminal-emulator, then
  // the known terminals.
  const QStringList from_env = QProcess::splitCommand(env.value(QStringLiteral("TERMINAL")));
  if (!from_env.isEmpty()) candidates.append(from_env);
  candidates.append({QStringLiteral("x-terminal-emulator")});
  for (const QString& terminal : KnownTerminals()) candidates.append({terminal});

  for (const QStringList& candidate : candidates) {
    const QString program = FindProgram(candidate.front(), path_dirs);
    if (program.isEmpty()) continue;
    QByteArrayList arguments;
    // Everything after the program is passed as local 8-bit bytes; the folder is the working
    // directory, not an argument.
    for (const QString& argument : candidate.mid(1)) arguments.append(argument.toLocal8Bit());
    // The first candidate found wins; later ones are never checked.
    return LaunchCommand{program, arguments, env, folder};
  }
  return std::nullopt;
}

std::vector<ExploreGroup> GroupForExplore(const QByteArrayList& paths,
                                          const std::function<bool(const QByteArray&)>& is_folder) {
  // An empty is_folder falls back to the lstat test on disk; tests pass their own.
  const auto folder_test = is_folder ? is_folder : IsFolderNotLink;
  // One group per folder in order of first appearance: a folder stands for itself, anything
  // else for its parent.
  std::vector<ExploreGroup> groups;
  QHash<QByteArray, size_t> group_of_folder;
  QByteArrayList parents;
  parents.reserve(paths.size());
  for (const QByteArray& path : paths) {
    parents.append(NativeFolderOf(path));
    // A folder opens a group of its own; any other path opens the group of its parent.
    const QByteArray& folder = folder_test(path) ? path : parents.back();
    if (!group_of_folder.contains(folder)) {
      group_of_folder.insert(folder, groups.size());
      // A new group starts with no items, so it would show the folder itself.
      groups.push_back({folder, {}});
    }
  }
  // Every path is selected in the group of its parent folder, when there is one.
  QSet<QByteArray> added;
  for (qsizetype i = 0; i < paths.size(); ++i) {
    const auto group = group_of_folder.constFind(parents[i]);
    // A path is only placed as an item when its parent folder has a group; a path equal to its own
    // parent is skipped.
    if (paths[i] == parents[i] || group == group_of_folder.constEnd()) continue;
    // Duplicate paths in the selection are placed once.
    if (added.contains(paths[i])) continue;
    added.insert(paths[i]);
    // Example: "/a/f" (a file) and "/a/d" (a folder) give groups "/a" with items f and d, and
    // "/a/d" with no items, so "/a/d" opens as a folder and is also selected in "/a".
    groups[*group].items.append(paths[i]);
  }
  return groups;
}

DesktopLauncher::DesktopLauncher(QObject* parent)
    : DesktopLauncher(DesktopUserSessionBus(), OpenWithDesktopDefault, parent) {}

DesktopLauncher::DesktopLauncher(const QDBusConnection& bus, Opener opener, QObject* parent)
    : QObject(parent), bus_(bus), opener_(std::move(opener)) {}

bool DesktopLauncher::OpenPaths(const QByteArrayList& paths) const {
  bool all_opened = true;
  for (const QByteArray& path : paths) {
    // A failure does not stop the loop: every path is tried.
    if (!opener_(path)) all_opened = false;
  }
  return all_opened;
}

void DesktopLauncher::Explore(const std::vector<ExploreGroup>& groups) {
  for (const ExploreGroup& group : groups) {
    // Without a connected bus the fallback runs at once and ExploreDone is emitted before Explore
    // returns.
    if (!bus_.isConnected()) {
      OpenFolderInstead(group.folder);
      continue;
    }
    const bool show_items = !group.items.isEmpty();
    QStringList uris;
    // A group without items sends its folder's URL to ShowFolders instead.
    for (const QByteArray& path : show_items ? group.items : QByteArrayList{group.folder}) {
      uris.append(QString::fromLatin1(LocalFileUrl(path)));
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        kFileManagerService, kFileManagerPath, kFileManagerService,
        show_items ? QStringLiteral("ShowItems") : QStringLiteral("ShowFolders"));
    // The second argument of both methods is the startup id, sent empty.
    call << uris << QString();
    // The watcher is parented to the launcher, so a pending call is cleaned up with it.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kFileManagerTimeoutMs), this);
    // Copied, because the lambda runs after Explore has returned and the groups vector may be
    // gone.
    const QByteArray folder = group.folder;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, folder](QDBusPendingCallWatcher* finished) {
              // deleteLater, because the watcher is still emitting this signal.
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
  // The opener's result is not checked; the signal reports false because the file manager did not
  // show the folder.
  opener_(folder);
  emit ExploreDone(folder, false);
}

QString DesktopLauncher::OpenTerminals(const QByteArrayList& folders,
                                       const QProcessEnvironment& env) const {
  QStringList failed;
  for (const QByteArray& folder : folders) {
    const std::optional<LaunchCommand> command = TerminalCommand(env, folder);
    // One missing terminal ends the whole call: the folders after it get no terminal and only this
    // text is returned.
    if (!command) {
      return Tr("No terminal program was found. Set TERMINAL to the terminal you use.");
    }
    // Failures to start are collected, and the loop goes on with the next folder.
    if (!StartAsDesktopUser(*command, env).isEmpty()) failed.append(ReadablePath(folder));
  }
  if (failed.isEmpty()) return {};
  return Tr("The terminal could not be started in:") + QLatin1Char('\n') +
         failed.join(QLatin1Char('\n'));
}

}  // namespace quarvel
