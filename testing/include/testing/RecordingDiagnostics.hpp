#pragma once

// Header-only: for the tests of libraries that link AppFoundation.

#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "AppFoundation/CeremonyOutcome.hpp"
#include "AppFoundation/Diagnostics.hpp"

namespace kavori {
namespace testing {

// A diagnostics sink that keeps everything it is given, from any thread.
class RecordingDiagnostics final : public Diagnostics {
 public:
  void report(const CeremonyOutcome& outcome) noexcept override {
    std::lock_guard lock(mutex_);
    outcomes_.push_back(outcome);
  }
  void report(const DeviceFact& fact) noexcept override {
    std::lock_guard lock(mutex_);
    facts_.push_back(fact);
  }

  std::vector<CeremonyOutcome> outcomes() const {
    std::lock_guard lock(mutex_);
    return outcomes_;
  }
  std::vector<DeviceFact> facts() const {
    std::lock_guard lock(mutex_);
    return facts_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<CeremonyOutcome> outcomes_;
  std::vector<DeviceFact> facts_;
};

// "<step or run> <phase>[ <failure name>]", e.g. "sign failed E.c", "run completed".
inline std::string describe(const CeremonyOutcome& outcome) {
  using Kind = CeremonyOutcome::Phase::Kind;
  std::string text = outcome.step ? std::string(rawValue(*outcome.step)) : "run";
  switch (outcome.phase.kind()) {
    case Kind::refused:
      text += " refused";
      break;
    case Kind::failed:
      text += " failed";
      break;
    case Kind::started:
      text += " started";
      break;
    case Kind::completed:
      text += " completed";
      break;
    case Kind::cancelled:
      text += " cancelled";
      break;
  }
  if (const auto& failure = outcome.phase.failure()) text += " " + failure->name();
  return text;
}

inline std::vector<std::string> describe(const std::vector<CeremonyOutcome>& outcomes) {
  std::vector<std::string> texts;
  for (const auto& outcome : outcomes) texts.push_back(describe(outcome));
  return texts;
}

}  // namespace testing

// Found by gtest through the outcome's own namespace.
inline void PrintTo(const CeremonyOutcome& outcome, std::ostream* os) {
  *os << testing::describe(outcome);
}

}  // namespace kavori
