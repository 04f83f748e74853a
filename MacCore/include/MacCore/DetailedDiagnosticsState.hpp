/*
 * Carries the outcome of judging a stored period at one moment as exactly one of three
 * alternatives, built through the static makers and compared by value.
 */
#pragma once

#include <string>
#include <variant>

#include "platform/Date.hpp"

namespace kavori {

// The stored period at one moment.
struct DetailedDiagnosticsState {
  struct Active {
    // The effective end.
    Date ends;
    std::string reference;
    bool openingReportDue = false;
    bool operator==(const Active&) const = default;
  };
  struct Ended {
    std::string reference;
    Date since;
    // The effective end.
    Date until;
    bool operator==(const Ended&) const = default;
  };
  // No period is stored.
  struct Inactive {
    bool operator==(const Inactive&) const = default;
  };

  static DetailedDiagnosticsState active(Date ends, std::string reference, bool openingReportDue) {
    return {Active{ends, std::move(reference), openingReportDue}};
  }
  static DetailedDiagnosticsState ended(std::string reference, Date since, Date until) {
    return {Ended{std::move(reference), since, until}};
  }
  static DetailedDiagnosticsState inactive() { return {Inactive{}}; }

  // Active comes first, so a default-made state would hold Active with an empty reference; say
  // inactive() when there is no period.
  std::variant<Active, Ended, Inactive> value;

  // Looks only at the alternative held, not at a clock: a state kept past its `ends` still answers
  // true, so take a fresh one for each decision.
  bool isActive() const { return std::holds_alternative<Active>(value); }

  bool operator==(const DetailedDiagnosticsState&) const = default;
};

}  // namespace kavori
