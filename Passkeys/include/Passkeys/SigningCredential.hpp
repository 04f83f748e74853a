#pragma once

#include <string>

namespace kavori {

// The three values a signature needs.
struct SigningCredential {
  // The base64url text of the credential id bytes.
  std::string credentialId;
  std::string rpId;
  // The base64url text of the user handle bytes.
  std::string userHandle;

  bool operator==(const SigningCredential&) const = default;
};

}  // namespace kavori
