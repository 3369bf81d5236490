// Hands a call from any thread to the thread of a QObject, whose event loop runs it; the call
// is dropped when the object is destroyed first.
//
// The hand-over also passes one mutex: the posting thread holds it while Qt queues the call,
// and the call takes it before it runs. Qt's event queue orders the two with locks of its own
// that ThreadSanitizer cannot see (Qt is not built with it); the mutex makes that order
// visible, so the sanitizer checks what the call carries instead of reporting every
// hand-over. Uncontended, it costs next to nothing.
#pragma once

#include <functional>

class QObject;

namespace quarvel {

void PostTo(QObject* receiver, std::function<void()> call);

}  // namespace quarvel
