/*
 * Decides whether an outcome is a new issue, keeping each run's latest step failure under a lock
 * and first dropping records past the maximum age.
 */
#include "AppFoundation/RunFailures.hpp"

namespace kavori {

bool RunFailures::isIssue(const CeremonyOutcome& outcome, TimeInterval now) {
  using Kind = CeremonyOutcome::Phase::Kind;
  std::lock_guard lock(mutex_);
  std::erase_if(failing_, [&](const auto& entry) { return now - entry.second.at > maxAge_; });

  const std::string& run = outcome.run.id();
  switch (outcome.phase.kind()) {
    case Kind::started:
    case Kind::completed:
      // The run moved on: it starts again with a clean record.
      failing_.erase(run);
      return false;
    case Kind::refused:
    case Kind::cancelled:
      if (!outcome.step) failing_.erase(run);
      return false;
    case Kind::failed:
      break;
  }

  const FailureCase& failure = *outcome.phase.failure();
  const auto previous = failing_.find(run);
  const bool same = previous != failing_.end() && previous->second.failure == failure;
  if (!outcome.step) {
    failing_.erase(run);
    return !same;
  }
  // Worked out before the record is overwritten. X from gate and then from sign is one failure
  // travelling on (true, false); X from gate twice is two issues.
  const bool sameStep = same && previous->second.step == *outcome.step;
  failing_.insert_or_assign(run, Failed{*outcome.step, failure, now});
  return !same || sameStep;
}

}  // namespace kavori
