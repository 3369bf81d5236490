// Moving items to the desktop's trash (the freedesktop trash), one by one.
//
// QFile::moveToTrash uses the trash of the item's own file system ($topdir/.Trash/$uid, else
// $topdir/.Trash-$uid, created when missing) and, when neither can be had there, the home
// trash ($XDG_DATA_HOME/Trash). It moves by rename only, so an item whose file system has no
// usable trash fails with "Invalid cross-device link" and is never copied. That failure is
// reported here as the item having no trash on its file system, for the caller to offer a
// permanent delete instead.
#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <vector>

namespace quarvel {

struct TrashFailure {
  enum class Kind {
    kSystem,      // `detail` is the system's text
    kNoTrash,     // no trash folder could be used on the item's file system
    kCopiedAway,  // the item landed on another file system, at `detail`
    kBrokenLink,  // a symbolic link whose target is missing, which the trash does not take
  };
  QString path;
  Kind kind = Kind::kSystem;
  QString detail;
};

// The reason shown to the user (translated: call on the main thread).
QString TrashFailureText(const TrashFailure& failure);

struct TrashResult {
  int moved = 0;
  bool cancelled = false;
  std::vector<TrashFailure> failures;
};

// Moves each path to the trash. `cancel` is checked before every item; `on_item` is called
// after every item (moved or not) with the number handled so far. Runs on any thread.
TrashResult MoveToTrash(const QStringList& paths, const std::atomic<bool>* cancel,
                        const std::function<void(int handled, const QString& path)>& on_item);

}  // namespace quarvel
