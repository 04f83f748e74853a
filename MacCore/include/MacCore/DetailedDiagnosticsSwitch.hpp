#pragma once

#include <string>
#include <variant>

#include "MacCore/DetailedDiagnosticsState.hpp"
#include "platform/Calendar.hpp"
#include "platform/Date.hpp"

namespace kavori {

// What the popover's detailed-diagnostics row shows.
struct DetailedDiagnosticsSwitch {
  // On which day, from now, the period ends.
  enum class EndsOn { today, tomorrow, aLaterDay };

  struct TurnedOn {
    EndsOn endsOn = EndsOn::today;
    Date endsAt;
    std::string reference;
    bool operator==(const TurnedOn&) const = default;
  };
  // Not offered: no reporting destination is configured.
  struct NotOffered {
    bool operator==(const NotOffered&) const = default;
  };
  struct TurnedOff {
    bool operator==(const TurnedOff&) const = default;
  };

  static DetailedDiagnosticsSwitch turnedOn(EndsOn endsOn, Date endsAt, std::string reference) {
    return {TurnedOn{endsOn, endsAt, std::move(reference)}};
  }
  static DetailedDiagnosticsSwitch notOffered() { return {NotOffered{}}; }
  static DetailedDiagnosticsSwitch turnedOff() { return {TurnedOff{}}; }

  // The switch for a state at a moment: on, with the day the period ends as
  // the calendar counts days from the moment's day, while it is active.
  static DetailedDiagnosticsSwitch of(const DetailedDiagnosticsState& state, Date now,
                                      const Calendar& calendar);

  std::variant<TurnedOn, NotOffered, TurnedOff> value = NotOffered{};

  bool operator==(const DetailedDiagnosticsSwitch&) const = default;
};

}  // namespace kavori
