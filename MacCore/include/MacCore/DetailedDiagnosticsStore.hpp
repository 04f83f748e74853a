#pragma once

#include <optional>

#include "MacCore/DetailedDiagnosticsPeriod.hpp"

namespace kavori {

// Where the detailed-diagnostics period is kept. Never fails: what cannot be
// read is no period, and a write that does not take leaves what was there.
class DetailedDiagnosticsStore {
 public:
  virtual ~DetailedDiagnosticsStore() = default;

  virtual std::optional<DetailedDiagnosticsPeriod> read() const = 0;
  // Replaces whatever was stored.
  virtual void save(const DetailedDiagnosticsPeriod& period) = 0;
  virtual void clear() = 0;
};

}  // namespace kavori
