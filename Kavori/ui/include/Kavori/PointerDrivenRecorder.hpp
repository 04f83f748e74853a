#pragma once

#include <optional>

namespace kavori {

// Whether the event being handled came from the pointer: a left press, a
// left release or a move with the left button held. A change that follows a
// click may animate only then; the same change from the keyboard, from
// assistive technology or from no event at all happens at once.
//
// The application records every event it dispatches. An event from the
// window system decides for as long as it is dispatched; an event the
// application sends itself while one is dispatched (a hover, a focus change,
// the press handed on to an item) belongs to it; one dispatched outside any
// (a timer, a queued call) is no pointer's. GUI thread only.
class PointerDrivenRecorder {
 public:
  // One dispatch, from its start to its end; nested ones end first.
  class Dispatch {
   public:
    ~Dispatch() { recorder_.current_ = outer_; }
    Dispatch(const Dispatch&) = delete;
    Dispatch& operator=(const Dispatch&) = delete;

   private:
    friend class PointerDrivenRecorder;
    Dispatch(PointerDrivenRecorder& recorder, std::optional<bool> outer)
        : recorder_(recorder), outer_(outer) {}
    PointerDrivenRecorder& recorder_;
    std::optional<bool> outer_;
  };

  // `leftPointer`: the event is a left press, release or move with the left
  // button held.
  [[nodiscard]] Dispatch dispatching(bool fromWindowSystem, bool leftPointer) {
    const std::optional<bool> outer = current_;
    if (fromWindowSystem)
      current_ = leftPointer;
    else if (!current_)
      current_ = false;
    return Dispatch(*this, outer);
  }

  bool isPointerDriven() const { return current_.value_or(false); }

 private:
  // Absent outside every dispatch.
  std::optional<bool> current_;
};

}  // namespace kavori
