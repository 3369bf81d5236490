#include "gui/move_to_trash.h"

#include <sys/stat.h>

#include <QFile>
#include <cerrno>
#include <cstring>

#include "gui/qt_text.h"

namespace quarvel {
namespace {

bool IsBrokenLink(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  struct stat st {};
  return ::lstat(native.constData(), &st) == 0 && S_ISLNK(st.st_mode) &&
         ::stat(native.constData(), &st) != 0;
}

bool DeviceOf(const QString& path, dev_t& dev) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
  dev = st.st_dev;
  return true;
}

}  // namespace

QString TrashFailureText(const TrashFailure& failure) {
  switch (failure.kind) {
    case TrashFailure::Kind::kNoTrash:
      return Tr("no trash folder can be used on its file system");
    case TrashFailure::Kind::kCopiedAway:
      return Tr("it was copied to a trash on another file system: ") + failure.detail;
    case TrashFailure::Kind::kBrokenLink:
      return Tr("a link whose target is missing cannot be moved to the trash");
    case TrashFailure::Kind::kSystem:
      break;
  }
  return failure.detail;
}

TrashResult MoveToTrash(const QStringList& paths, const std::atomic<bool>* cancel,
                        const std::function<void(int handled, const QString& path)>& on_item) {
  TrashResult result;
  int handled = 0;
  for (const QString& path : paths) {
    if (cancel != nullptr && cancel->load()) {
      result.cancelled = true;
      break;
    }
    // The trash looks through links and calls a dangling one missing.
    if (IsBrokenLink(path)) {
      result.failures.push_back({path, TrashFailure::Kind::kBrokenLink, QString()});
      if (on_item) on_item(++handled, path);
      continue;
    }
    dev_t before = 0;
    const bool known = DeviceOf(path, before);
    QFile file(path);
    if (file.moveToTrash()) {
      // The move is a rename, so the trashed item stays on its device. Should a Qt ever copy
      // instead, the user is told rather than the space silently not coming free.
      dev_t after = 0;
      if (known && DeviceOf(file.fileName(), after) && after != before) {
        result.failures.push_back({path, TrashFailure::Kind::kCopiedAway, file.fileName()});
      } else {
        ++result.moved;
      }
    } else {
      // Qt gives only the system's text; a rename refused across file systems means that no
      // trash folder could be used on the item's own file system.
      const QString text = file.errorString();
      const bool no_trash = text == QString::fromLocal8Bit(std::strerror(EXDEV));
      result.failures.push_back(
          {path, no_trash ? TrashFailure::Kind::kNoTrash : TrashFailure::Kind::kSystem, text});
    }
    ++handled;
    if (on_item) on_item(handled, path);
  }
  return result;
}

}  // namespace quarvel
