/*
 * Builds the "Open With..." submenu and starts the application chosen from it. AddOpenWithMenu
 * asks MimeTypeOfPath for the type of the first path. FillOpenWithMenu lists that type's
 * applications from AppsForMimeType, which reads them through the GIO wrapper. Each entry, when
 * triggered, calls LaunchDesktopApp, which finds the application's desktop file and runs "gio
 * launch" with it and every path as the desktop user. Failures travel only as text, and reach the
 * caller through on_error.
 */
#include "gui/fileops/open_with.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QMimeDatabase>

#include "gui/fileops/desktop_user.h"
#include "gui/fileops/open_with_gio.h"
#include "gui/system/qt_text.h"

namespace quarvel {

namespace {

QIcon IconOf(const QString& icon_name) {
  // An empty name gives a null icon, so the entry shows only its text; a leading slash marks an
  // icon file path rather than a theme name.
  if (icon_name.isEmpty()) return {};
  if (icon_name.startsWith(QLatin1Char('/'))) return QIcon(icon_name);
  return QIcon::fromTheme(icon_name);
}

}  // namespace

std::vector<DesktopApp> AppsForMimeType(const QString& mime_type) {
  std::vector<DesktopApp> apps;
  for (const gio::AppEntry& entry : gio::AppsForType(mime_type.toStdString())) {
    apps.push_back(DesktopApp{QString::fromStdString(entry.id), QString::fromStdString(entry.name),
                              QString::fromStdString(entry.icon), entry.is_default});
  }
  return apps;
}

QString LaunchDesktopApp(const QString& app_id, const QByteArrayList& paths) {
  const QString failed = Tr("The application could not be started:") + QLatin1Char(' ') + app_id;
  const std::string desktop_file = gio::DesktopFileOf(app_id.toStdString());
  if (desktop_file.empty()) return failed;
  // Started by GIO's own launcher in a process of the desktop user, so the application never
  // runs with this process's rights. The paths are absolute, so none is taken for an option.
  QByteArrayList arguments = {"launch", QByteArray::fromStdString(desktop_file)};
  arguments += paths;
  const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  const QString error =
      StartAsDesktopUser(LaunchCommand{QStringLiteral("gio"), arguments, env, {}}, env);
  return error.isEmpty() ? QString() : failed + QLatin1Char('\n') + error;
}

QString MimeTypeOfPath(const QByteArray& path) {
  // By name and content, read through the path's own bytes.
  QFile file;
  const qsizetype slash = path.lastIndexOf('/');
  // lastIndexOf gives -1 when there is no slash, so mid(0) takes the whole path; for
  // "/home/a/b.txt" it gives 7 and the name is "b.txt".
  const QString name = QString::fromUtf8(path.mid(slash + 1));
  struct stat st {};
  // lstat does not follow a symbolic link, so a link to a folder goes on below as a file; a real
  // folder answers with inode/directory without being opened.
  if (::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
    return QStringLiteral("inode/directory");
  }
  // O_NOFOLLOW makes open fail on a symbolic link, so a link is typed by its name's extension
  // alone in the branch below.
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    // The descriptor is closed by hand only when QFile did not take it; once opened with
    // AutoCloseHandle, QFile closes it when it goes out of scope.
    if (fd >= 0) ::close(fd);
    return QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension).name();
  }
  return QMimeDatabase().mimeTypeForFileNameAndData(name, &file).name();
}

void FillOpenWithMenu(QMenu* menu, const QByteArrayList& paths, const QString& mime_type,
                      const std::function<void(const QString& error)>& on_error) {
  const std::vector<DesktopApp> apps = AppsForMimeType(mime_type);
  if (apps.empty()) {
    QAction* none = menu->addAction(Tr("No application is registered for this type"));
    none->setEnabled(false);
    return;
  }
  for (const DesktopApp& app : apps) {
    QAction* action = menu->addAction(IconOf(app.icon_name), app.name);
    action->setData(app.id);
    // The lambda holds its own copies of the id, the paths and on_error, because it runs after
    // this function has returned; with the menu as context, the connection goes when the menu
    // does.
    QObject::connect(action, &QAction::triggered, menu, [id = app.id, paths, on_error] {
      const QString error = LaunchDesktopApp(id, paths);
      if (!error.isEmpty() && on_error) on_error(error);
    });
  }
}

QMenu* AddOpenWithMenu(QMenu* menu, const QByteArrayList& paths,
                       const std::function<void(const QString& error)>& on_error) {
  QMenu* submenu = menu->addMenu(Tr("Open With..."));
  submenu->setObjectName(QStringLiteral("mnuOpenWith"));
  if (!paths.isEmpty()) FillOpenWithMenu(submenu, paths, MimeTypeOfPath(paths.front()), on_error);
  return submenu;
}

}  // namespace quarvel
