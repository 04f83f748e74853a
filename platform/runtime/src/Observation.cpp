#include "platform/Observation.hpp"

#include <algorithm>

namespace kavori {
namespace detail {
namespace {

thread_local TrackingFrame* currentFrame = nullptr;

}  // namespace

void ObservationTracking::fire() {
  std::function<void()> handler;
  {
    std::lock_guard lock(mutex_);
    if (done_) return;
    done_ = true;
    handler = std::exchange(onChange_, nullptr);
  }
  if (handler) handler();
}

void ObservationTracking::cancel() {
  std::function<void()> released;
  {
    std::lock_guard lock(mutex_);
    done_ = true;
    released = std::exchange(onChange_, nullptr);
  }
}

bool ObservationTracking::isDone() const {
  std::lock_guard lock(mutex_);
  return done_;
}

TrackingFrame* currentTrackingFrame() {
  return currentFrame;
}

TrackingScope::TrackingScope(std::shared_ptr<ObservationTracking> tracking) {
  frame_.tracking = std::move(tracking);
  frame_.outer = currentFrame;
  currentFrame = &frame_;
}

TrackingScope::~TrackingScope() {
  currentFrame = frame_.outer;
}

}  // namespace detail

void ObservationRegistrar::access() const {
  for (auto* frame = detail::currentTrackingFrame(); frame != nullptr; frame = frame->outer) {
    if (std::find(frame->seen.begin(), frame->seen.end(), this) != frame->seen.end()) continue;
    frame->seen.push_back(this);
    std::lock_guard lock(mutex_);
    // Trackings that fired through another value, or were cancelled, go.
    std::erase_if(observers_, [](const auto& tracking) { return tracking->isDone(); });
    observers_.push_back(frame->tracking);
  }
}

void ObservationRegistrar::didChange() const {
  std::vector<std::shared_ptr<detail::ObservationTracking>> toFire;
  {
    std::lock_guard lock(mutex_);
    toFire.swap(observers_);
  }
  // Outside the lock: a handler may track again, and read this value.
  for (const auto& tracking : toFire) tracking->fire();
}

namespace {

// The tracking loop behind one observation stream. The trackings own it (a
// change must reach it), it only looks at the newest one, so a loop whose
// values are all gone goes with them.
class ObservationLoop : public std::enable_shared_from_this<ObservationLoop> {
 public:
  ObservationLoop(Executor core, std::function<void()> action,
                  AsyncStream<std::monostate>::Continuation signals)
      : core_(std::move(core)), action_(std::move(action)), signals_(std::move(signals)) {}

  void track() {
    auto tracking = std::make_shared<detail::ObservationTracking>(
        [self = shared_from_this()] { asio::post(self->core_, [self] { self->changed(); }); });
    {
      std::lock_guard lock(mutex_);
      if (stopped_) return;
      current_ = tracking;
    }
    const detail::TrackingScope scope(std::move(tracking));
    action_();
  }

  void stop() {
    std::shared_ptr<detail::ObservationTracking> tracking;
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
      tracking = current_.lock();
    }
    if (tracking) tracking->cancel();
  }

 private:
  void changed() {
    {
      std::lock_guard lock(mutex_);
      if (stopped_) return;
    }
    if (!signals_.yield(std::monostate{})) return;
    track();
  }

  const Executor core_;
  const std::function<void()> action_;
  const AsyncStream<std::monostate>::Continuation signals_;
  std::mutex mutex_;
  bool stopped_ = false;
  std::weak_ptr<detail::ObservationTracking> current_;
};

}  // namespace

AsyncStream<std::monostate> observationChanges(Executor core, std::function<void()> action) {
  auto [stream, signals] = AsyncStream<std::monostate>::make(StreamBuffering::newest(1));
  auto loop = std::make_shared<ObservationLoop>(std::move(core), std::move(action), signals);
  std::weak_ptr<ObservationLoop> weak = loop;
  signals.onTermination([weak](StreamTermination) {
    if (auto running = weak.lock()) running->stop();
  });
  signals.yield(std::monostate{});
  loop->track();
  return stream;
}

}  // namespace kavori
