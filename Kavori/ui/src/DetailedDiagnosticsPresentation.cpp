#include "Kavori/DetailedDiagnosticsPresentation.hpp"

#include <variant>

namespace kavori {

std::string detailedDiagnosticsEndsText(DetailedDiagnosticsSwitch::EndsOn endsOn, Date until,
                                        const LocalDates& dates) {
  using EndsOn = DetailedDiagnosticsSwitch::EndsOn;
  const std::string time = dates.time(until);
  switch (endsOn) {
    case EndsOn::today:
      return "Turns off at " + time;
    case EndsOn::tomorrow:
      return "Turns off tomorrow at " + time;
    case EndsOn::aLaterDay:
      return "Turns off " + dates.weekday(until) + " at " + time;
  }
  return {};
}

DetailedDiagnosticsPresentation presentDetailedDiagnostics(
    const DetailedDiagnosticsSwitch& shown, const std::optional<std::string>& copiedReference,
    const LocalDates& dates) {
  DetailedDiagnosticsPresentation row;
  row.offered = !std::holds_alternative<DetailedDiagnosticsSwitch::NotOffered>(shown.value);
  if (const auto* on = std::get_if<DetailedDiagnosticsSwitch::TurnedOn>(&shown.value)) {
    row.on = true;
    row.endsText = detailedDiagnosticsEndsText(on->endsOn, on->endsAt, dates);
    row.reference = on->reference;
    row.copied = copiedReference == on->reference;
  }
  return row;
}

}  // namespace kavori
