/*
 * Supplies file type icons and descriptions to the views. IconFor answers from the cache at once
 * and queues unseen extensions; a single-shot timer then resolves the whole queue through the MIME
 * database and the icon theme and emits resolved() so views repaint. Descriptions are looked up at
 * once and cached.
 */
#include "gui/system/file_icon_cache.h"

#include <QApplication>
#include <QMimeType>
#include <QStandardPaths>
#include <QStyle>

namespace quarvel {

namespace {

// Extensions this long or longer (dot included) are no extension for the views.
constexpr int kMaxQueuedExtension = 16;
// Extensions asked for within this time are resolved together.
constexpr int kResolveDelayMs = 25;

QIcon ThemeIconOr(const QString& name, QStyle::StandardPixmap fallback) {
  QIcon icon = QIcon::fromTheme(name);
  if (!icon.isNull()) return icon;
  return QApplication::style()->standardIcon(fallback);
}

}  // namespace

void EnsureIconTheme() {
  // A theme a desktop has already chosen is left alone; only no theme, or the bare hicolor one,
  // gets the XDG search paths and Adwaita below.
  if (!QIcon::themeName().isEmpty() && QIcon::themeName() != QLatin1String("hicolor")) return;
  // Without a desktop's platform theme Qt searches only its resources: add the XDG icon
  // folders, where the icon theme packages install.
  QStringList paths = QIcon::themeSearchPaths();
  const QStringList xdg =
      QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                QStandardPaths::LocateDirectory);
  for (const QString& path : xdg) {
    if (!paths.contains(path)) paths.append(path);
  }
  QIcon::setThemeSearchPaths(paths);
  QIcon::setThemeName(QStringLiteral("Adwaita"));
  if (QIcon::fallbackThemeName().isEmpty()) QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
}

FileIconCache::FileIconCache(QObject* parent) : QObject(parent) {
  EnsureIconTheme();
  file_icon_ = ThemeIconOr(QStringLiteral("text-x-generic"), QStyle::SP_FileIcon);
  folder_icon_ = ThemeIconOr(QStringLiteral("folder"), QStyle::SP_DirIcon);
  drive_icon_ = ThemeIconOr(QStringLiteral("drive-harddisk"), QStyle::SP_DriveHDIcon);
  not_read_icon_ = ThemeIconOr(QStringLiteral("dialog-warning"), QStyle::SP_MessageBoxWarning);
  resolve_timer_.setSingleShot(true);
  resolve_timer_.setInterval(kResolveDelayMs);
  connect(&resolve_timer_, &QTimer::timeout, this, &FileIconCache::ResolvePending);
}

QIcon FileIconCache::IconFor(const QString& extension) {
  // Empty and over-long extensions never enter the queue or the cache, so a 16-character key gets
  // the generic icon on every call.
  if (extension.isEmpty() || extension.size() >= kMaxQueuedExtension) return file_icon_;
  auto it = icons_.constFind(extension);
  if (it != icons_.constEnd()) return *it;
  pending_.insert(extension);
  // The timer starts only with the first queued extension, so later ones within the delay join
  // that batch instead of pushing it back.
  if (!resolve_timer_.isActive()) resolve_timer_.start();
  return file_icon_;
}

QString FileIconCache::Description(const QString& extension) {
  if (extension.isEmpty()) return {};
  auto it = descriptions_.constFind(extension);
  if (it != descriptions_.constEnd()) return *it;
  // A dummy base name makes the database match by extension glob alone, e.g. ".jpg" becomes
  // "x.jpg"; unknown types are cached as empty too, so each extension is looked up once.
  QMimeType type =
      mime_db_.mimeTypeForFile(QStringLiteral("x") + extension, QMimeDatabase::MatchExtension);
  QString text = type.isDefault() ? QString() : type.comment();
  descriptions_.insert(extension, text);
  return text;
}

QIcon FileIconCache::ResolveIcon(const QString& extension) const {
  QMimeType type =
      mime_db_.mimeTypeForFile(QStringLiteral("x") + extension, QMimeDatabase::MatchExtension);
  if (type.isDefault()) return file_icon_;
  // The specific icon name is tried before the generic one; the first the theme has wins.
  for (const QString& name : {type.iconName(), type.genericIconName()}) {
    if (name.isEmpty()) continue;
    QIcon icon = QIcon::fromTheme(name);
    if (!icon.isNull()) return icon;
  }
  return file_icon_;
}

void FileIconCache::ResolvePending() {
  if (pending_.isEmpty()) return;
  // The resolved icons go into icons_, so the next IconFor for these extensions answers from the
  // cache.
  for (const QString& extension : std::as_const(pending_)) {
    icons_.insert(extension, ResolveIcon(extension));
  }
  pending_.clear();
  emit resolved();
}

}  // namespace quarvel
