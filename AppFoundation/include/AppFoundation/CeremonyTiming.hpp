#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "AppFoundation/CeremonyOutcome.hpp"
#include "AppFoundation/CeremonyStep.hpp"
#include "platform/Date.hpp"

namespace kavori {

// Remembers when runs and their steps started, to give the duration of each
// later outcome of the same run and step. Instants are readings of the
// continuous uptime clock (`Clock::uptime()`); starts older than `maxAge` are
// forgotten. Safe to call from any thread.
class CeremonyTiming final {
 public:
  explicit CeremonyTiming(TimeInterval maxAge) : maxAge_(maxAge) {}
  CeremonyTiming(const CeremonyTiming&) = delete;
  CeremonyTiming& operator=(const CeremonyTiming&) = delete;

  // The time since the recorded start of the outcome's run or step, for an
  // outcome that ends or reports on it; nothing for a start, or when no start
  // is known.
  std::optional<TimeInterval> measure(const CeremonyOutcome& outcome, TimeInterval now);

 private:
  // A run's own start has no step.
  using Key = std::pair<std::string, std::optional<CeremonyStep>>;

  const TimeInterval maxAge_;
  std::mutex mutex_;
  std::map<Key, TimeInterval> starts_;
};

}  // namespace kavori
