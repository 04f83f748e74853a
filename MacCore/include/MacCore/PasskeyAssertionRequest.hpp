#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/Bytes.hpp"

namespace kavori {

// One platform request for a passkey, as the extension's entry hands it to
// the provider.
struct PasskeyAssertionRequest {
  // The person already picked one of the credential identities this computer
  // lists with the system.
  struct Picked {
    // The identity's record identifier: the Orbadge id of the row it was
    // listed for. Absent differs from empty.
    std::optional<std::string> recordIdentifier;
    // The raw bytes the picked identity carries.
    Bytes credentialId;
    Bytes userHandle;

    bool operator==(const Picked&) const = default;
  };

  // Any passkey of the relying party: the raw credential ids it accepts, in
  // the platform's order; empty accepts every credential.
  struct AnyOf {
    std::vector<Bytes> allowed;

    bool operator==(const AnyOf&) const = default;
  };

  // Which passkey the platform wants.
  using Passkey = std::variant<Picked, AnyOf>;

  std::string rpId;
  // Signed as given (the assertion needs 32 bytes).
  Bytes clientDataHash;
  Passkey passkey;

  bool operator==(const PasskeyAssertionRequest&) const = default;
};

}  // namespace kavori
