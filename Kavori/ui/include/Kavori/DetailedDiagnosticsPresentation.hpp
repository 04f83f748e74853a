#pragma once

#include <optional>
#include <string>

#include "Kavori/LocalDates.hpp"
#include "Kavori/UIStrings.hpp"
#include "MacCore/DetailedDiagnosticsSwitch.hpp"

namespace kavori {

// The settings page's detailed-diagnostics row: its switch and, while a
// period runs, the line that says when it ends with the reference code to
// copy.
struct DetailedDiagnosticsPresentation {
  // The switch is shown: a reporting destination is configured.
  bool offered = false;
  bool on = false;
  // Shown only while on: "Turns off tomorrow at 3:45 PM".
  std::string endsText;
  std::string reference;
  // The reference code was copied a moment ago: a check mark for the copy glyph.
  bool copied = false;

  bool operator==(const DetailedDiagnosticsPresentation&) const = default;
};

// "Turns off at …", "Turns off tomorrow at …" or "Turns off <weekday> at …",
// in the person's locale and time zone.
std::string detailedDiagnosticsEndsText(DetailedDiagnosticsSwitch::EndsOn endsOn, Date until,
                                        const LocalDates& dates, const UIStrings& texts = {});

// `copiedReference` is the code whose check mark shows, if any.
DetailedDiagnosticsPresentation presentDetailedDiagnostics(
    const DetailedDiagnosticsSwitch& shown, const std::optional<std::string>& copiedReference,
    const LocalDates& dates, const UIStrings& texts = {});

}  // namespace kavori
