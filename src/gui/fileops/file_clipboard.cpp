/*
 * Converts selected items to the clipboard and drag formats that common Linux file managers read,
 * and back again. MakeFileMimeData encodes each item's exact bytes as a file URL in three formats
 * and adds a readable plain-text list. CopyFilesToClipboard hands that payload to the system
 * clipboard. ReadFileMimeData parses each format present on its own, so the caller can prefer
 * whichever one it trusts.
 */
#include "gui/fileops/file_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace quarvel {

namespace {

const QString kUriListType = QStringLiteral("text/uri-list");
const QString kGnomeType = QStringLiteral("x-special/gnome-copied-files");
// Its value alone marks a cut; the URLs travel in the other formats.
const QString kKdeCutType = QStringLiteral("application/x-kde-cutselection");

// The local paths (bytes) of URL lines, skipping blank lines, comments and other URLs.
QByteArrayList PathsOfUrlLines(const QList<QByteArray>& lines) {
  QByteArrayList paths;
  for (const QByteArray& line : lines) {
    const QByteArray trimmed = line.trimmed();
    // Trimming also removes the CR of CR LF line ends; "#" lines are comments in a uri-list.
    if (trimmed.isEmpty() || trimmed.startsWith('#')) continue;
    const QByteArray path = NativePathOfFileUrl(trimmed);
    // Lines whose URL yields no local path are dropped.
    if (!path.isEmpty()) paths.append(path);
  }
  return paths;
}

}  // namespace

std::unique_ptr<QMimeData> MakeFileMimeData(const std::vector<ItemPath>& items, bool cut) {
  QByteArray uri_list;
  // The first line is the effect; each URL is appended after a line feed, so there is no trailing
  // line end.
  QByteArray gnome = cut ? QByteArrayLiteral("cut") : QByteArrayLiteral("copy");
  for (const ItemPath& item : items) {
    const QByteArray url = LocalFileUrl(item.native);
    // Each URL line ends in CR LF, the last one included.
    uri_list += url + "\r\n";
    gnome += '\n' + url;
  }
  auto data = std::make_unique<QMimeData>();
  data->setData(kUriListType, uri_list);
  data->setData(kGnomeType, gnome);
  data->setData(kKdeCutType, cut ? QByteArrayLiteral("1") : QByteArrayLiteral("0"));
  // Readable paths, not the exact bytes, so this text may differ from the URLs for paths that are
  // not valid text.
  data->setText(PathTexts(items).join(QLatin1Char('\n')));
  return data;
}

void CopyFilesToClipboard(const std::vector<ItemPath>& items, bool cut) {
  if (items.empty()) return;
  // The clipboard takes ownership of the payload.
  QGuiApplication::clipboard()->setMimeData(MakeFileMimeData(items, cut).release());
}

FileMimePayload ReadFileMimeData(const QMimeData& data) {
  FileMimePayload payload;
  if (data.hasFormat(kUriListType)) {
    // Splitting on LF alone is enough, since PathsOfUrlLines trims the CR left on each line.
    payload.uri_list_paths = PathsOfUrlLines(data.data(kUriListType).split('\n'));
  }
  if (data.hasFormat(kGnomeType)) {
    QList<QByteArray> lines = data.data(kGnomeType).split('\n');
    if (!lines.isEmpty()) {
      // The first line is taken as the effect whatever it holds; the remaining lines are the
      // files.
      payload.gnome_effect = QString::fromUtf8(lines.takeFirst().trimmed());
      payload.gnome_paths = PathsOfUrlLines(lines);
    }
  }
  if (data.hasFormat(kKdeCutType)) {
    // Any value other than "1", an empty one included, reads as a copy, but kde_cut is set only
    // when the format is present.
    payload.kde_cut = data.data(kKdeCutType).trimmed() == "1";
  }
  if (data.hasText()) {
    // "/a\r\n\r\n/b" splits into "/a\r", "\r" and "/b"; the CR is chopped, the now empty line is
    // skipped, and the result is "/a" and "/b".
    for (const QString& line : data.text().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
      QString path = line;
      if (path.endsWith(QLatin1Char('\r'))) path.chop(1);
      if (!path.isEmpty()) payload.plain_paths.append(path);
    }
  }
  return payload;
}

}  // namespace quarvel
