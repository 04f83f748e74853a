#include "MacCore/DetailedDiagnostics.hpp"

#include <algorithm>

#include "MacCore/DiagnosticsReference.hpp"

namespace kavori {

DetailedDiagnosticsState DetailedDiagnostics::stateOf(
    const std::optional<DetailedDiagnosticsPeriod>& period, Date at) {
  if (!period) return DetailedDiagnosticsState::inactive();
  const Date end = std::min(period->startedAt.addingTimeInterval(length), period->until);
  // A clock set back before the start ends the period too.
  if (!period->turnedOff && period->startedAt <= at && at < end) {
    return DetailedDiagnosticsState::active(end, period->reference, !period->openingReportTaken);
  }
  return DetailedDiagnosticsState::ended(period->reference, period->startedAt, end);
}

bool DetailedDiagnostics::isOn() const {
  return state().isActive();
}

DetailedDiagnosticsState DetailedDiagnostics::state() const {
  return stateOf(store_->read(), now_());
}

void DetailedDiagnostics::turnOn() const {
  const Date t = now_();
  const auto stored = store_->read();
  const auto current = stateOf(stored, t);
  if (current.isActive()) return;
  std::optional<ReportDue> owed;
  if (const auto* ended = std::get_if<DetailedDiagnosticsState::Ended>(&current.value)) {
    // A report the ended period still owed goes first, in place of its own
    // closing report.
    owed = stored->owed
               ? stored->owed
               : ReportDue{ReportMoment::closing, ended->reference, ended->since, ended->until};
  }
  store_->save(DetailedDiagnosticsPeriod{t, t.addingTimeInterval(length),
                                         diagnosticsReference(*random_), false, false, owed});
}

void DetailedDiagnostics::turnOff() const {
  const Date t = now_();
  auto period = store_->read();
  if (!period || !stateOf(period, t).isActive()) return;
  period->until = t;
  period->turnedOff = true;
  store_->save(*period);
}

std::optional<ReportDue> DetailedDiagnostics::takeDueReport() const {
  const Date t = now_();
  auto period = store_->read();
  if (!period) return std::nullopt;
  if (period->owed) {
    auto owed = std::exchange(period->owed, std::nullopt);
    store_->save(*period);
    return owed;
  }
  const auto current = stateOf(period, t);
  if (const auto* active = std::get_if<DetailedDiagnosticsState::Active>(&current.value)) {
    if (!active->openingReportDue) return std::nullopt;
    period->openingReportTaken = true;
    store_->save(*period);
    // The opening report covers the time up to now, not to the planned end.
    return ReportDue{ReportMoment::opening, period->reference, period->startedAt, t};
  }
  const auto& ended = std::get<DetailedDiagnosticsState::Ended>(current.value);
  store_->clear();
  return ReportDue{ReportMoment::closing, ended.reference, ended.since, ended.until};
}

}  // namespace kavori
