/*
 * Converts between the exact bytes the file system knows a path by and the forms the GUI needs:
 * readable text, an exact text for copying, folder and name splits, and file URLs. Display text
 * comes from FileNameToUtf16 and ReadableFileName, while every conversion that reaches the file
 * system works on the QByteArray bytes.
 */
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

namespace {

// The byte a unit of FileNameToUtf16's text stands for when it is the escape of a byte that
// is not UTF-8 (a low surrogate after a high one is half of a valid character instead).
bool IsEscapedByte(const std::u16string& text, size_t i) {
  const char16_t c = text[i];
  // A unit from 0xDC80 to 0xDCFF counts as an escaped byte unless a high surrogate (0xD800 to
  // 0xDBFF) comes right before it; on that basis 0xDCFF stands for byte 0xFF.
  return c >= 0xDC80 && c <= 0xDCFF && (i == 0 || text[i - 1] < 0xD800 || text[i - 1] > 0xDBFF);
}

bool IsControl(char16_t c) {
  return c < 0x20 || c == 0x7F;
}

}  // namespace

QString ExactPathText(const QByteArray& native) {
  const std::u16string text =
      FileNameToUtf16(std::string_view(native.constData(), static_cast<size_t>(native.size())));
  bool plain = true;
  for (size_t i = 0; i < text.size() && plain; ++i) {
    plain = !IsControl(text[i]) && !IsEscapedByte(text, i);
  }
  // Without control characters or escaped bytes the plain text names the file exactly, so no
  // quoting is needed.
  if (plain) return ToQString(text);
  QString quoted = QStringLiteral("$'");
  const auto hex = [&](unsigned byte) {
    quoted += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (IsEscapedByte(text, i)) {
      // Subtracting 0xDC00 gives back the byte, written as \xHH.
      hex(c - 0xDC00);
    } else if (c == u'\n') {
      quoted += QStringLiteral("\\n");
    } else if (c == u'\t') {
      quoted += QStringLiteral("\\t");
    } else if (IsControl(c)) {
      hex(c);
    } else {
      // Backslashes and quotes are escaped so the $'...' form stays closed and reads back as the
      // same bytes.
      if (c == u'\\' || c == u'\'') quoted += QLatin1Char('\\');
      quoted += QChar(c);
    }
  }
  quoted += QLatin1Char('\'');
  return quoted;
}

QString ReadablePath(const QByteArray& native) {
  return ToQString(ReadableFileName(
      FileNameToUtf16(std::string_view(native.constData(), static_cast<size_t>(native.size())))));
}

QByteArray NativeFolderOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  // With no slash, or only the leading one, the folder is "/": "/a" gives "/", while "/a/b" gives
  // "/a".
  return slash <= 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray NativeNameOf(const QByteArray& path) {
  // With no slash, lastIndexOf gives -1 and the whole path is the name.
  return path.mid(path.lastIndexOf('/') + 1);
}

QByteArray LocalFileUrl(const QByteArray& native) {
  // Only '/' stays literal; every other byte outside the unreserved set is encoded, so the bytes
  // come back exactly.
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
  // The fragment is cut before decoding, so an encoded '#' (%23) in a name survives as a byte of
  // the path.
  const qsizetype end = rest.indexOf('#');
  if (end >= 0) rest.truncate(end);
  return QByteArray::fromPercentEncoding(rest);
}

}  // namespace quarvel
