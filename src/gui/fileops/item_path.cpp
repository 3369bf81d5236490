#include "gui/fileops/item_path.h"

#include "core/platform/fs_names.h"
#include "gui/system/qt_text.h"

namespace quarvel {

std::vector<ItemPath> ItemPathsOf(const std::vector<SelectedEntry>& entries) {
  std::vector<ItemPath> items;
  items.reserve(entries.size());
  for (const SelectedEntry& entry : entries) {
    items.push_back({QByteArray::fromStdString(entry.NativePath()),
                     ToQString(ReadableFileName(entry.path)), entry.Scanned()});
  }
  return items;
}

ItemPath ItemPathOfNative(const QByteArray& native) {
  return {native, ReadablePath(native), {}};
}

QByteArrayList NativePaths(const std::vector<ItemPath>& items) {
  QByteArrayList paths;
  paths.reserve(static_cast<qsizetype>(items.size()));
  for (const ItemPath& item : items) paths.append(item.native);
  return paths;
}

QStringList PathTexts(const std::vector<ItemPath>& items) {
  QStringList texts;
  texts.reserve(static_cast<qsizetype>(items.size()));
  for (const ItemPath& item : items) texts.append(item.text);
  return texts;
}

QString ReadablePath(const QByteArray& native) {
  return ToQString(ReadableFileName(
      FileNameToUtf16(std::string_view(native.constData(), static_cast<size_t>(native.size())))));
}

QByteArray NativeFolderOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  return slash <= 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray NativeNameOf(const QByteArray& path) {
  return path.mid(path.lastIndexOf('/') + 1);
}

QByteArray LocalFileUrl(const QByteArray& native) {
  return QByteArrayLiteral("file://") + native.toPercentEncoding("/");
}

QByteArray NativePathOfFileUrl(const QByteArray& url) {
  QByteArray rest;
  if (url.startsWith("file:///")) {
    rest = url.mid(7);
  } else if (url.startsWith("file://localhost/")) {
    rest = url.mid(16);
  } else if (url.startsWith("file:/") && !url.startsWith("file://")) {
    rest = url.mid(5);
  } else {
    return {};
  }
  const qsizetype end = rest.indexOf('#');
  if (end >= 0) rest.truncate(end);
  return QByteArray::fromPercentEncoding(rest);
}

}  // namespace quarvel
