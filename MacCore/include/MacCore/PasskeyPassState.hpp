#pragma once

#include <variant>
#include <vector>

#include "MacCore/OrbadgeRow.hpp"
#include "MacCore/PasskeyProgress.hpp"

namespace kavori {

// What the catch-up object says about passkey passes.
struct PasskeyPassState {
  // A pass runs and creates passkeys: its progress, and the rows of the
  // Orbadges it registers.
  struct Registering {
    PasskeyProgress progress;
    std::vector<OrbadgeRow> registering;
    bool operator==(const Registering&) const = default;
  };
  // No pass runs; none has ended yet, or the newest came to a result.
  struct Idle {
    bool operator==(const Idle&) const = default;
  };
  // A pass runs without registration progress (it fetches the listing).
  struct Listing {
    bool operator==(const Listing&) const = default;
  };
  // No pass runs and the newest came to no result.
  struct NotListed {
    bool operator==(const NotListed&) const = default;
  };

  static PasskeyPassState registering(PasskeyProgress progress, std::vector<OrbadgeRow> rows) {
    return {Registering{progress, std::move(rows)}};
  }
  static PasskeyPassState idle() { return {Idle{}}; }
  static PasskeyPassState listing() { return {Listing{}}; }
  static PasskeyPassState notListed() { return {NotListed{}}; }

  std::variant<Registering, Idle, Listing, NotListed> value = Idle{};

  bool operator==(const PasskeyPassState&) const = default;
};

}  // namespace kavori
