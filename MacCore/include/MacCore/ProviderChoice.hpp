#pragma once

#include <string>
#include <vector>

#include "MacCore/ProviderIdentity.hpp"
#include "platform/Random.hpp"

namespace kavori {

// A choice among Orbadges offered to the person for one request.
struct ProviderChoice {
  // The relying party the passkey is for.
  std::string rpId;
  // In the order the provider gave them.
  std::vector<ProviderIdentity> identities;
  // The request that asked: a pick made from another request's choice is
  // ignored, even when it offers the same identities.
  UUID request;

  bool operator==(const ProviderChoice&) const = default;
};

}  // namespace kavori
