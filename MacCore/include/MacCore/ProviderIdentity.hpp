#pragma once

#include <optional>
#include <string>

namespace kavori {

// One Orbadge the person may choose when several fit a request.
struct ProviderIdentity {
  // What a choice answers with: the row's credential id (base64url text).
  // Lists identify identities by this alone.
  std::string id;
  std::string organization;
  std::optional<std::string> jobTitle;
  // Present only when needed to tell the identity from another with the same
  // organization and job title.
  std::optional<std::string> email;

  // All four fields; an absent text equals only an absent text.
  bool operator==(const ProviderIdentity&) const = default;
};

}  // namespace kavori
