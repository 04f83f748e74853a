#include "MacCore/DetailedDiagnosticsSwitch.hpp"

namespace kavori {

DetailedDiagnosticsSwitch DetailedDiagnosticsSwitch::of(const DetailedDiagnosticsState& state,
                                                        Date now, const Calendar& calendar) {
  const auto* active = std::get_if<DetailedDiagnosticsState::Active>(&state.value);
  if (!active) return turnedOff();
  const auto days = calendar.daysBetweenStartsOfDay(now, active->ends);
  const EndsOn endsOn = days < 1 ? EndsOn::today : days == 1 ? EndsOn::tomorrow : EndsOn::aLaterDay;
  return turnedOn(endsOn, active->ends, active->reference);
}

}  // namespace kavori
