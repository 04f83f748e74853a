#include "Kavori/DetailedDiagnosticsPresentation.hpp"

#include <variant>

namespace kavori {

std::string detailedDiagnosticsEndsText(DetailedDiagnosticsSwitch::EndsOn endsOn, Date until,
                                        const LocalDates& dates, const UIStrings& texts) {
  using EndsOn = DetailedDiagnosticsSwitch::EndsOn;
  const std::string time = dates.time(until);
  switch (endsOn) {
    case EndsOn::today:
      return texts("Turns off at %1", {time});
    case EndsOn::tomorrow:
      return texts("Turns off tomorrow at %1", {time});
    case EndsOn::aLaterDay:
      return texts("Turns off %1 at %2", {dates.weekday(until), time});
  }
  return {};
}

DetailedDiagnosticsPresentation presentDetailedDiagnostics(
    const DetailedDiagnosticsSwitch& shown, const std::optional<std::string>& copiedReference,
    const LocalDates& dates, const UIStrings& texts) {
  DetailedDiagnosticsPresentation row;
  row.offered = !std::holds_alternative<DetailedDiagnosticsSwitch::NotOffered>(shown.value);
  if (const auto* on = std::get_if<DetailedDiagnosticsSwitch::TurnedOn>(&shown.value)) {
    row.on = true;
    row.endsText = detailedDiagnosticsEndsText(on->endsOn, on->endsAt, dates, texts);
    row.reference = on->reference;
    row.copied = copiedReference == on->reference;
  }
  return row;
}

}  // namespace kavori
