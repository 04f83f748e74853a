#include "Kavori/QtGuiQueue.hpp"

#include <QMetaObject>

namespace kavori {

QtGuiQueue::QtGuiQueue(QObject* context) : state_(std::make_shared<State>()) {
  state_->context = context;
}

CoreBridge::GuiPost QtGuiQueue::post() const {
  return [state = state_](UniqueFunction<void()> job) {
    // Qt copies the functor it is given; the job is move-only.
    auto shared = std::make_shared<UniqueFunction<void()>>(std::move(job));
    // Held while the event is posted, so that closing cannot pass between
    // the check and the post.
    std::lock_guard lock(state->mutex);
    if (state->context == nullptr) return;
    QMetaObject::invokeMethod(
        state->context, [shared] { (*shared)(); }, Qt::QueuedConnection);
  };
}

void QtGuiQueue::close() {
  std::lock_guard lock(state_->mutex);
  state_->context = nullptr;
}

}  // namespace kavori
