#pragma once

#include <string>

#include "Passkeys/PasskeyRegistrationMaterial.hpp"

namespace kavori {

// What registering the person's own passkey sends.
struct RegisterPersonalPasskeyRequest {
  // The server's id of this device.
  std::string deviceId;
  // The challenge text exactly as the server sent it.
  std::string challenge;
  // Carries no attestation: the personal passkey is never attested.
  PasskeyRegistrationMaterial material;

  bool operator==(const RegisterPersonalPasskeyRequest&) const = default;
};

}  // namespace kavori
