#pragma once

#include <memory>

#include "MacCore/DetailedDiagnosticsStore.hpp"
#include "platform/UserDefaults.hpp"

namespace kavori {

// The period as one dictionary under "detailed-diagnostics" of the app
// group's defaults, which both programs read:
//
//   "startedAt" date, "until" date, "reference" string,
//   "openingReportTaken" Boolean, "turnedOff" Boolean, and, only when a
//   report is owed, "owed": { "moment" "opening" or "closing",
//   "reference" string, "since" date, "until" date }.
//
// Dates are date objects and Booleans Boolean objects, never numbers or
// texts. A value that does not read this way is no period; an "owed" that
// does not is no owed report, and the period is read all the same.
class AppGroupDetailedDiagnosticsStore final : public DetailedDiagnosticsStore {
 public:
  static constexpr const char* key = "detailed-diagnostics";

  explicit AppGroupDetailedDiagnosticsStore(std::shared_ptr<UserDefaults> defaults)
      : defaults_(std::move(defaults)) {}

  std::optional<DetailedDiagnosticsPeriod> read() const override;
  void save(const DetailedDiagnosticsPeriod& period) override;
  void clear() override;

 private:
  std::shared_ptr<UserDefaults> defaults_;
};

}  // namespace kavori
