#pragma once

#include <utility>

#include "platform/ObservationRegistrar.hpp"

namespace kavori {

// A stored observable value: reading it inside a tracked action makes the
// action's observers hear of its next change. Published only when a new value
// differs from the current one, so observers redraw only on a real change.
// Belongs to the core executor.
//
//   class CatchUp {
//    public:
//     bool newestCouldNotList() const { return newestCouldNotList_.get(); }
//    private:
//     Observed<bool> newestCouldNotList_{false};
//   };
template <class T>
class Observed {
 public:
  explicit Observed(T initial = T{}) : value_(std::move(initial)) {}
  Observed(const Observed&) = delete;
  Observed& operator=(const Observed&) = delete;

  // The value; inside a tracked action the read is recorded.
  const T& get() const {
    registrar_.access();
    return value_;
  }

  // Stores `value` and tells observers, unless it equals the current value.
  // Answers whether it changed.
  bool set(T value) {
    if (value_ == value) return false;
    value_ = std::move(value);
    registrar_.didChange();
    return true;
  }

  // Stores `value` and tells observers, for values without equality (a
  // handler, a reply waiting to be given).
  void replace(T value) {
    value_ = std::move(value);
    registrar_.didChange();
  }

 private:
  T value_;
  ObservationRegistrar registrar_;
};

}  // namespace kavori
