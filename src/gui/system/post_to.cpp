#include "gui/system/post_to.h"

#include <QMetaObject>
#include <QObject>
#include <mutex>
#include <utility>

namespace quarvel {

namespace {
std::mutex hand_over;
}  // namespace

void PostTo(QObject* receiver, std::function<void()> call) {
  std::lock_guard lock(hand_over);
  QMetaObject::invokeMethod(
      receiver,
      [call = std::move(call)] {
        // Taken before anything the call carries is read: the poster let go of it only once
        // Qt had queued the call.
        { std::lock_guard taken(hand_over); }
        call();
      },
      Qt::QueuedConnection);
}

}  // namespace quarvel
