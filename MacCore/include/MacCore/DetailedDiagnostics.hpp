#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "MacCore/DetailedDiagnosticsState.hpp"
#include "MacCore/DetailedDiagnosticsStore.hpp"
#include "MacCore/ReportDue.hpp"
#include "platform/Date.hpp"
#include "platform/Random.hpp"

namespace kavori {

// The one-day detailed-diagnostics period: whether it is on, and which of
// its reports is due. Holds nothing of its own: every call reads the store
// afresh and asks the clock once, so each program sees the other's changes at
// its next call.
//
// Only the app changes the period (turnOn, turnOff, takeDueReport), on its
// core executor, so those never overlap; `isOn` and `state` may be read from
// any thread.
class DetailedDiagnostics {
 public:
  // A period lasts this long in elapsed time, not one calendar day.
  static constexpr TimeInterval length = 86400;

  using Now = std::function<Date()>;

  // `now` is callable from any thread; `random` makes reference codes.
  DetailedDiagnostics(std::shared_ptr<DetailedDiagnosticsStore> store, Now now,
                      std::shared_ptr<RandomSource> random)
      : store_(std::move(store)), now_(std::move(now)), random_(std::move(random)) {}

  Date now() const { return now_(); }

  bool isOn() const;
  DetailedDiagnosticsState state() const;
  // Starts a period unless one is active. A period that has ended leaves its
  // closing report (or the report it still owed) owed by the new one.
  void turnOn() const;
  // Ends the active period now; nothing otherwise.
  void turnOff() const;
  // The report due now, if any, recorded as taken: first a report owed, then
  // the opening report of an active period, then the closing report of an
  // ended one (which clears the store).
  std::optional<ReportDue> takeDueReport() const;

  // The state of a period at a moment.
  static DetailedDiagnosticsState stateOf(const std::optional<DetailedDiagnosticsPeriod>& period,
                                          Date at);

 private:
  std::shared_ptr<DetailedDiagnosticsStore> store_;
  Now now_;
  std::shared_ptr<RandomSource> random_;
};

}  // namespace kavori
