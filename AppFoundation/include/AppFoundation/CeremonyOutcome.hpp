#pragma once

#include <optional>

#include "AppFoundation/Ceremony.hpp"
#include "AppFoundation/CeremonyRun.hpp"
#include "AppFoundation/CeremonyStep.hpp"
#include "AppFoundation/FailureCase.hpp"

namespace kavori {

// One reported moment of a ceremony run: the run's or a step's start or end.
struct CeremonyOutcome {
  // What happened. A refusal and a failure carry the failure's name.
  class Phase {
   public:
    enum class Kind { refused, failed, started, completed, cancelled };

    static Phase refused(FailureCase failure) { return Phase(Kind::refused, std::move(failure)); }
    static Phase failed(FailureCase failure) { return Phase(Kind::failed, std::move(failure)); }
    static Phase started() { return Phase(Kind::started, std::nullopt); }
    static Phase completed() { return Phase(Kind::completed, std::nullopt); }
    static Phase cancelled() { return Phase(Kind::cancelled, std::nullopt); }

    Kind kind() const { return kind_; }
    // The failure of a refused or failed phase; nothing for the others.
    const std::optional<FailureCase>& failure() const { return failure_; }

    bool operator==(const Phase&) const = default;

   private:
    Phase(Kind kind, std::optional<FailureCase> failure)
        : kind_(kind), failure_(std::move(failure)) {}

    Kind kind_;
    std::optional<FailureCase> failure_;
  };

  Ceremony ceremony;
  CeremonyRun run;
  // Absent when the outcome concerns the run as a whole.
  std::optional<CeremonyStep> step;
  Phase phase;

  bool operator==(const CeremonyOutcome&) const = default;
};

}  // namespace kavori
