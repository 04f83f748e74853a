#pragma once

// Read tracking for observable values. An observable value tells the
// trackings that read it when it changes; a tracking (see Observation.hpp)
// records what an action reads and fires once, after the first change of any
// of it. Observable values belong to the core executor: read and change them
// there.

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kavori {

namespace detail {

// One tracking of one action: fires once, or never once cancelled.
class ObservationTracking {
 public:
  explicit ObservationTracking(std::function<void()> onChange) : onChange_(std::move(onChange)) {}
  ObservationTracking(const ObservationTracking&) = delete;
  ObservationTracking& operator=(const ObservationTracking&) = delete;

  // The first call runs the change handler; later calls do nothing.
  void fire();
  // The change handler never runs; what it holds is released.
  void cancel();
  bool isDone() const;

 private:
  mutable std::mutex mutex_;
  bool done_ = false;
  std::function<void()> onChange_;
};

// While an action runs tracked, the trackings active on this thread, innermost
// first: a read is recorded in each.
struct TrackingFrame {
  std::shared_ptr<ObservationTracking> tracking;
  std::vector<const void*> seen;  // registrars recorded already
  TrackingFrame* outer = nullptr;
};

TrackingFrame* currentTrackingFrame();

// Makes `tracking` active on this thread for the scope's life.
class TrackingScope {
 public:
  explicit TrackingScope(std::shared_ptr<ObservationTracking> tracking);
  ~TrackingScope();
  TrackingScope(const TrackingScope&) = delete;
  TrackingScope& operator=(const TrackingScope&) = delete;

 private:
  TrackingFrame frame_;
};

}  // namespace detail

// Who has read one observable value and must hear of its next change. An
// observable type holds one per observable property (Observed<T> does) and
// calls access() in its getter and didChange() after it changed the value.
class ObservationRegistrar {
 public:
  ObservationRegistrar() = default;
  ObservationRegistrar(const ObservationRegistrar&) = delete;
  ObservationRegistrar& operator=(const ObservationRegistrar&) = delete;

  // Records the read in every tracking active on this thread.
  void access() const;
  // Fires every tracking that read the value since its last change.
  void didChange() const;

 private:
  mutable std::mutex mutex_;
  mutable std::vector<std::shared_ptr<detail::ObservationTracking>> observers_;
};

}  // namespace kavori
