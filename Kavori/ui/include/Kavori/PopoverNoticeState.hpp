#pragma once

#include <cstdint>
#include <optional>

#include "Kavori/AnimationCurve.hpp"
#include "MacCore/MenuBarStatus.hpp"

namespace kavori {

// The notice card's state: which status's message it shows and whether it
// is rolled down. It rolls down (and fades in) when the status needs the
// person, rolls up (and fades out) when the status turns ready, and keeps
// showing its last message while it rolls away; the message goes only once
// the roll up has ended. Whoever draws it runs each roll it is given on the
// animation clock and reports the end of the newest one.
class PopoverNoticeState {
 public:
  // A change of `expanded` to draw: the card's height fraction and opacity
  // go to 1 (expanding) or 0 over `curve`, or at once when there is none.
  struct Roll {
    std::uint64_t id = 0;
    bool expanding = false;
    std::optional<AnimationCurve> curve;
    bool operator==(const Roll&) const = default;
  };

  // The collapse: quicker than the reveal, and easing in, so that the card
  // gathers speed as it goes.
  static constexpr AnimationCurve collapse = AnimationCurve::easeIn(0.15);

  // As first shown: no roll, the card down exactly when `status` is not ready.
  explicit PopoverNoticeState(MenuBarStatus status);

  // The model's status changed. A status that needs the person shows its
  // message at once; the roll to run, if the card must move.
  std::optional<Roll> statusChanged(MenuBarStatus status, bool reduceMotion);

  // The roll `id` is logically complete. Only the newest roll counts: once a
  // roll up has ended with the card still up, the card goes.
  void rollEnded(std::uint64_t id);

  const MenuBarStatus& status() const { return status_; }
  // The status whose message the card shows; ready when there is no card.
  const MenuBarStatus& displayed() const { return displayed_; }
  bool expanded() const { return expanded_; }
  bool hasCard() const { return !isReady(displayed_); }
  // The button responds only while the card shows the status as it is.
  bool interactive() const { return !isReady(status_) && status_ == displayed_; }
  // Assistive technologies see the card only while it is down.
  bool accessible() const { return expanded_; }

 private:
  static bool isReady(const MenuBarStatus& status) {
    return std::holds_alternative<MenuBarStatus::Ready>(status.value);
  }

  MenuBarStatus status_;
  MenuBarStatus displayed_;
  bool expanded_;
  // The newest roll, until it ends.
  std::optional<Roll> rolling_;
  std::uint64_t rolls_ = 0;
};

}  // namespace kavori
