// The selected items as the file operations take them: the exact bytes the file system
// knows each item by, and a readable text for the user. Every operation reaches the file
// system through `native`; `text` is only ever shown or copied as text.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <vector>

#include "core/views/selected_paths.h"

namespace quarvel {

struct ItemPath {
  QByteArray native;
  QString text;
  ScannedItem scanned;  // what the scan saw, checked before a removal
};

std::vector<ItemPath> ItemPathsOf(const std::vector<SelectedEntry>& entries);
// An item known only by its bytes (a drop, a dialog's choice): its text shows them readably.
ItemPath ItemPathOfNative(const QByteArray& native);

QByteArrayList NativePaths(const std::vector<ItemPath>& items);
QStringList PathTexts(const std::vector<ItemPath>& items);

// The readable text of a path given as bytes (bytes that are not UTF-8 show as U+FFFD).
QString ReadablePath(const QByteArray& native);

// A text that names exactly the file at `native`, for Copy Path: the path itself when plain
// text carries it exactly (UTF-8 without control characters), else the path quoted for a
// shell as $'...', each byte that is not UTF-8 or is a control character written as \xHH
// (or \n, \t), backslashes and quotes escaped. A readable text would name the look-alike
// whose name holds U+FFFD where this one holds the byte, and a newline would split the path.
QString ExactPathText(const QByteArray& native);

// The folder holding a path and the item's name in it, by bytes: "/a/b" gives "/a" and "b";
// "/a" gives "/" and "a".
QByteArray NativeFolderOf(const QByteArray& path);
QByteArray NativeNameOf(const QByteArray& path);

// The file URL of a path: "file://" and the bytes, every byte outside the unreserved set and
// '/' percent-encoded, so a name that is not UTF-8 survives exactly.
QByteArray LocalFileUrl(const QByteArray& native);
// The bytes of a file URL (the reverse of LocalFileUrl, also taking "file://localhost/..."
// and "file:/..."); empty for another scheme or host.
QByteArray NativePathOfFileUrl(const QByteArray& url);

}  // namespace quarvel
