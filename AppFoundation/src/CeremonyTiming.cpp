#include "AppFoundation/CeremonyTiming.hpp"

namespace kavori {

std::optional<TimeInterval> CeremonyTiming::measure(const CeremonyOutcome& outcome,
                                                    TimeInterval now) {
  using Kind = CeremonyOutcome::Phase::Kind;
  std::lock_guard lock(mutex_);
  std::erase_if(starts_, [&](const auto& entry) { return now - entry.second > maxAge_; });

  const Key key{outcome.run.id(), outcome.step};
  const Kind kind = outcome.phase.kind();
  if (kind == Kind::started) {
    // A repeated start keeps the first one.
    starts_.try_emplace(key, now);
    return std::nullopt;
  }

  std::optional<TimeInterval> elapsed;
  if (const auto start = starts_.find(key); start != starts_.end()) elapsed = now - start->second;

  if (!outcome.step) {
    // The run is over: forget its own start and those of all its steps.
    std::erase_if(starts_, [&](const auto& entry) { return entry.first.first == key.first; });
  } else if (kind == Kind::completed || *outcome.step == CeremonyStep::mrzScan ||
             *outcome.step == CeremonyStep::exchange) {
    // A scan or an exchange is measured afresh from each new attempt; any
    // other step that failed keeps its first start, so a retry that succeeds
    // is measured from there.
    starts_.erase(key);
  }
  return elapsed;
}

}  // namespace kavori
