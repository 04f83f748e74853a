#pragma once

#include <string>

namespace kavori {

// The server's record of the person's own passkey on this device.
struct RegisteredPersonalPasskey {
  // Base64url, in the form of the minted credential id.
  std::string credentialId;
  std::string userHandle;

  bool operator==(const RegisteredPersonalPasskey&) const = default;
};

}  // namespace kavori
