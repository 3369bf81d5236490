// Icons and descriptions of file types for the views, resolved away from painting: a view
// asks IconFor while it paints and gets what is known at once; an extension not seen before
// is queued and resolved with the others of the same moment by one short timer, after which
// resolved() asks the views to repaint. Folder and drive icons come from the icon theme or
// the style.
#pragma once

#include <QHash>
#include <QIcon>
#include <QMimeDatabase>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

namespace quarvel {

class FileIconCache : public QObject {
  Q_OBJECT

 public:
  explicit FileIconCache(QObject* parent = nullptr);

  // The icon of an extension in the key form of the file types table (".jpg", lower case;
  // empty for none). Unknown extensions shorter than 16 characters are queued and get the
  // generic file icon until resolved.
  QIcon IconFor(const QString& extension);
  // The MIME database's description of the extension ("JPEG image"); empty when it knows
  // none. Resolved at once (a glob lookup), and kept.
  QString Description(const QString& extension);

  QIcon FileIcon() const { return file_icon_; }
  QIcon FolderIcon() const { return folder_icon_; }
  QIcon DriveIcon() const { return drive_icon_; }
  // A folder the scan did not read (could not, or was cancelled before it): a warning sign.
  QIcon NotReadIcon() const { return not_read_icon_; }

  // Extensions queued and not yet resolved.
  int PendingCount() const { return static_cast<int>(pending_.size()); }

 signals:
  // Queued extensions have their icons now: repaint.
  void resolved();

 private:
  void ResolvePending();
  QIcon ResolveIcon(const QString& extension) const;

  QMimeDatabase mime_db_;
  QIcon file_icon_;
  QIcon folder_icon_;
  QIcon drive_icon_;
  QIcon not_read_icon_;
  QHash<QString, QIcon> icons_;
  QHash<QString, QString> descriptions_;
  QSet<QString> pending_;
  QTimer resolve_timer_;
};

// Makes theme icons available where no desktop chose a theme (a bare X server, the offscreen
// platform): without a theme name, a fallback theme installed with the program's packages.
void EnsureIconTheme();

}  // namespace quarvel
