/*
 * Reports how one run of a ceremony goes. Construction announces the run's start, and the later
 * calls all pass through record(), which tracks the steps still open and stamps the outcomes with
 * the same ceremony and run. A call without a step ends the run; whatever comes after it is
 * dropped.
 */
#include "AppFoundation/CeremonyReport.hpp"

#include <algorithm>

#include "AppFoundation/FailureCase.hpp"
#include "AppFoundation/TaskTeardown.hpp"
#include "platform/Error.hpp"

namespace kavori {
namespace {

using Phase = CeremonyOutcome::Phase;

bool meansCancellation(const std::exception& error) {
  if (isTaskTeardown(error)) return true;
  if (const auto* person = dynamic_cast<const PersonCancellable*>(&error)) {
    if (person->isPersonCancellation()) return true;
  }
  if (const auto* sessionEnd = dynamic_cast<const SessionEndFailure*>(&error)) {
    if (sessionEnd->isSessionEndFailure()) return true;
  }
  return false;
}

Phase phaseOf(const std::exception& error) {
  // Asked first, so an error that is both a cancellation and a refusal counts as cancelled.
  if (meansCancellation(error)) return Phase::cancelled();
  FailureCase failure(error);
  if (const auto* refusal = dynamic_cast<const Refusal*>(&error)) {
    if (refusal->isRefusal()) return Phase::refused(std::move(failure));
  }
  return Phase::failed(std::move(failure));
}

}  // namespace

CeremonyReport::CeremonyReport(Ceremony ceremony, std::shared_ptr<Diagnostics> diagnostics,
                               RandomSource& random, Executor core)
    : ceremony_(ceremony),
      run_(random),
      diagnostics_(std::move(diagnostics)),
      core_(std::move(core)) {
  diagnostics_->report(CeremonyOutcome{ceremony_, run_, std::nullopt, Phase::started()});
}

void CeremonyReport::started(CeremonyStep step) {
  record(step, Phase::started());
}

void CeremonyReport::completed(std::optional<CeremonyStep> step) {
  record(step, Phase::completed());
}

void CeremonyReport::cancelled(std::optional<CeremonyStep> step) {
  record(step, Phase::cancelled());
}

void CeremonyReport::failed(const std::exception& error, std::optional<CeremonyStep> step) {
  record(step, phaseOf(error));
}

void CeremonyReport::failed(const std::exception_ptr& error, std::optional<CeremonyStep> step) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    record(step, phaseOf(e));
    return;
  } catch (...) {
  }
  // Reached for a null pointer or a thrown value that is no std::exception; neither can be
  // examined for cancellation or refusal, so both count as failed.
  record(step, Phase::failed(FailureCase(error)));
}

void CeremonyReport::record(std::optional<CeremonyStep> step, Phase phase) {
  std::vector<std::pair<std::optional<CeremonyStep>, Phase>> outcomes;
  {
    std::lock_guard lock(mutex_);
    if (hasEnded_) return;
    if (!step) {
      hasEnded_ = true;
      // Open steps are closed before the run itself: with only gate open, completed() without a
      // step reports gate as cancelled, then the run as completed.
      for (const CeremonyStep open : std::exchange(open_, {})) {
        outcomes.emplace_back(open, Phase::cancelled());
      }
      outcomes.emplace_back(std::nullopt, std::move(phase));
    } else {
      // Erased even on a start, so a repeated start leaves one entry, not two.
      std::erase(open_, *step);
      if (phase.kind() == Phase::Kind::started) open_.push_back(*step);
      outcomes.emplace_back(step, std::move(phase));
    }
  }
  // Sent after the lock is released, so slow reporting does not hold up other callers.
  for (auto& [outcomeStep, outcomePhase] : outcomes) {
    diagnostics_->report(CeremonyOutcome{ceremony_, run_, outcomeStep, std::move(outcomePhase)});
  }
}

}  // namespace kavori
