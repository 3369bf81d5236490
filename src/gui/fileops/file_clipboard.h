// Files on the clipboard and in drags: the selected paths as the MIME payloads that the
// common Linux file managers read, so a paste there copies or moves the items, and the
// reading of such a payload back.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "gui/fileops/item_path.h"

class QMimeData;

namespace quarvel {

// The payload for items: text/uri-list (file URLs of the items' exact bytes, percent-encoded,
// each line ending in CR LF), x-special/gnome-copied-files ("copy" or "cut", then one URL a
// line), application/x-kde-cutselection ("1" for a cut, "0" for a copy) and text/plain (the
// readable paths, one a line).
std::unique_ptr<QMimeData> MakeFileMimeData(const std::vector<ItemPath>& items, bool cut);

// Puts the items on the system clipboard as files; nothing happens for an empty list.
void CopyFilesToClipboard(const std::vector<ItemPath>& items, bool cut);

// What a payload carries, format by format; a format that is absent stays empty.
struct FileMimePayload {
  QByteArrayList uri_list_paths;  // text/uri-list, local files only, as their bytes
  QString gnome_effect;           // "copy" or "cut" from x-special/gnome-copied-files
  QByteArrayList gnome_paths;     // the files listed after it
  std::optional<bool> kde_cut;    // application/x-kde-cutselection
  QStringList plain_paths;        // text/plain, one path a line

  // True when either file manager format marks the files as cut (to be moved on paste).
  bool IsCut() const { return gnome_effect == QLatin1String("cut") || kde_cut.value_or(false); }
};

FileMimePayload ReadFileMimeData(const QMimeData& data);

}  // namespace quarvel
