#pragma once

#include <QMetaObject>
#include <QObject>

#include <utility>

namespace kavori {

// Runs `work` on the thread of `context` (an object of the GUI thread),
// after what that thread is doing now, never in place: callable from any
// thread. Dropped when `context` is destroyed before its turn comes.
template <class Work>
void onGuiThread(QObject* context, Work work) {
  QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

}  // namespace kavori
