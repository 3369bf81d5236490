// "Open With...": the desktop's applications for an item's MIME type, starting one of them
// with the selected files, and the submenu that lists them.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QMenu;

namespace quarvel {

struct DesktopApp {
  QString id;         // desktop file id
  QString name;       // display name
  QString icon_name;  // themed icon name or icon file path; empty when none
  bool is_default = false;
};

// The applications registered for mime_type, the default one first.
std::vector<DesktopApp> AppsForMimeType(const QString& mime_type);

// Starts the application with the files, as the desktop user. Returns an error text for the
// message dialog, empty when it started.
QString LaunchDesktopApp(const QString& app_id, const QByteArrayList& paths);

// The MIME type name of a path by its name and content (QMimeDatabase).
QString MimeTypeOfPath(const QByteArray& path);

// Fills menu with one entry per application for mime_type (the default one first); choosing
// an entry starts it with paths and hands a failure text to on_error. Without applications
// the menu holds one disabled entry saying so.
void FillOpenWithMenu(QMenu* menu, const QByteArrayList& paths, const QString& mime_type,
                      const std::function<void(const QString& error)>& on_error);

// Adds the "Open With..." submenu to menu, filled for the MIME type of the first path, and
// returns it.
QMenu* AddOpenWithMenu(QMenu* menu, const QByteArrayList& paths,
                       const std::function<void(const QString& error)>& on_error);

}  // namespace quarvel
