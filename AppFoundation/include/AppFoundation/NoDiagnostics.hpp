#pragma once

#include "AppFoundation/Diagnostics.hpp"

namespace kavori {

// The sink of a program without a reporting destination: reports nothing.
class NoDiagnostics final : public Diagnostics {
 public:
  void report(const CeremonyOutcome&) noexcept override {}
  void report(const DeviceFact&) noexcept override {}
};

}  // namespace kavori
