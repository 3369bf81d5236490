/*
 * Moves lists of local files through the clipboard as MIME data that file managers understand, and
 * reads such data back. MakeFileMimeData writes the same paths four ways: a text/uri-list of
 * CRLF-ended file URLs, a GNOME block whose first line is "cut" or "copy", a KDE cut flag, and
 * plain text with one path per line. CopyFilesToClipboard hands that payload to the application
 * clipboard. ReadFileMimeData parses each format present into its own field of FileMimePayload and
 * leaves the choice between them to the caller.
 */
#include "gui/file_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace quarvel {

namespace {

// Format names shared by the writer and the reader, so both sides always agree.
const QString kUriListType = QStringLiteral("text/uri-list");
const QString kGnomeType = QStringLiteral("x-special/gnome-copied-files");
const QString kKdeCutType = QStringLiteral("application/x-kde-cutselection");

QByteArray EncodedFileUrl(const QString& path) {
  return QUrl::fromLocalFile(path).toEncoded();
}

// The local path of one URL line; empty for a blank line, a comment or a non-file URL.
QString PathOfUrlLine(const QByteArray& line) {
  // Trimming drops the CR of a CRLF line, so splitting at '\n' alone reads the uri-list written
  // below; lines starting with '#' are uri-list comments.
  const QByteArray trimmed = line.trimmed();
  if (trimmed.isEmpty() || trimmed.startsWith('#')) return {};
  const QUrl url = QUrl::fromEncoded(trimmed);
  return url.isLocalFile() ? url.toLocalFile() : QString();
}

// Keeps the input order and drops lines that yield no local path.
QStringList PathsOfUrlLines(const QList<QByteArray>& lines) {
  QStringList paths;
  for (const QByteArray& line : lines) {
    const QString path = PathOfUrlLine(line);
    if (!path.isEmpty()) paths.append(path);
  }
  return paths;
}

}  // namespace

std::unique_ptr<QMimeData> MakeFileMimeData(const QStringList& paths, bool cut) {
  QByteArray uri_list;
  QByteArray gnome = cut ? QByteArrayLiteral("cut") : QByteArrayLiteral("copy");
  for (const QString& path : paths) {
    const QByteArray url = EncodedFileUrl(path);
    uri_list += url + "\r\n";
    gnome += '\n' + url;
  }
  auto data = std::make_unique<QMimeData>();
  data->setData(kUriListType, uri_list);
  data->setData(kGnomeType, gnome);
  data->setData(kKdeCutType, cut ? QByteArrayLiteral("1") : QByteArrayLiteral("0"));
  // Plain text lets the paths be pasted into text fields.
  data->setText(paths.join(QLatin1Char('\n')));
  return data;
}

void CopyFilesToClipboard(const QStringList& paths, bool cut) {
  // An empty list leaves the clipboard as it was.
  if (paths.isEmpty()) return;
  // The clipboard takes ownership of the payload.
  QGuiApplication::clipboard()->setMimeData(MakeFileMimeData(paths, cut).release());
}

FileMimePayload ReadFileMimeData(const QMimeData& data) {
  FileMimePayload payload;
  if (data.hasFormat(kUriListType)) {
    // Each format fills its own field, so one payload can carry several lists at once.
    payload.uri_list_paths = PathsOfUrlLines(data.data(kUriListType).split('\n'));
  }
  if (data.hasFormat(kGnomeType)) {
    QList<QByteArray> lines = data.data(kGnomeType).split('\n');
    if (!lines.isEmpty()) {
      // The first line is the effect word, "copy" or "cut" when written by MakeFileMimeData; the
      // remaining lines are URLs.
      payload.gnome_effect = QString::fromUtf8(lines.takeFirst().trimmed());
      payload.gnome_paths = PathsOfUrlLines(lines);
    }
  }
  if (data.hasFormat(kKdeCutType)) {
    // Only an exact "1" after trimming marks a cut.
    payload.kde_cut = data.data(kKdeCutType).trimmed() == "1";
  }
  if (data.hasText()) {
    // Plain text lines are taken as paths, not URLs; a trailing CR is removed so CRLF text reads
    // the same.
    for (const QString& line : data.text().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
      QString path = line;
      if (path.endsWith(QLatin1Char('\r'))) path.chop(1);
      if (!path.isEmpty()) payload.plain_paths.append(path);
    }
  }
  return payload;
}

}  // namespace quarvel
