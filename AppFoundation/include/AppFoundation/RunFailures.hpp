#pragma once

#include <map>
#include <mutex>
#include <string>

#include "AppFoundation/CeremonyOutcome.hpp"
#include "AppFoundation/CeremonyStep.hpp"
#include "AppFoundation/FailureCase.hpp"
#include "platform/Date.hpp"

namespace kavori {

// Remembers the latest step failure of each run, so that a failure that travels
// on (reported by one step, then under the same name by another step or by the
// run) counts as an issue only once. Instants are readings of the continuous
// uptime clock; records older than `maxAge` are forgotten. Safe to call from
// any thread.
class RunFailures final {
 public:
  explicit RunFailures(TimeInterval maxAge) : maxAge_(maxAge) {}
  RunFailures(const RunFailures&) = delete;
  RunFailures& operator=(const RunFailures&) = delete;

  // True when the outcome is to be reported as an issue rather than a trail entry.
  bool isIssue(const CeremonyOutcome& outcome, TimeInterval now);

 private:
  struct Failed {
    CeremonyStep step;
    FailureCase failure;
    TimeInterval at;
  };

  const TimeInterval maxAge_;
  std::mutex mutex_;
  // By run identifier.
  std::map<std::string, Failed> failing_;
};

}  // namespace kavori
