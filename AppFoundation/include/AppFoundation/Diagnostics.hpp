#pragma once

#include "AppFoundation/CeremonyOutcome.hpp"
#include "AppFoundation/DeviceFact.hpp"

namespace kavori {

// The sink through which every ceremony outcome and device fact leaves the
// flows. Reporters call it synchronously on their own thread, from any thread
// and from several at once; it never fails.
class Diagnostics {
 public:
  virtual ~Diagnostics() = default;

  virtual void report(const CeremonyOutcome& outcome) noexcept = 0;
  virtual void report(const DeviceFact& fact) noexcept = 0;
};

}  // namespace kavori
