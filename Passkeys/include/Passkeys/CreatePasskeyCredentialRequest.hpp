#pragma once

#include <string>

#include "Passkeys/PasskeyRegistrationMaterial.hpp"

namespace kavori {

// What registering an Orbadge passkey for one relying party sends.
struct CreatePasskeyCredentialRequest {
  std::string orbadgeId;
  std::string deviceId;
  std::string rpId;
  // The challenge text exactly as the server sent it.
  std::string challenge;
  PasskeyRegistrationMaterial material;

  bool operator==(const CreatePasskeyCredentialRequest&) const = default;
};

}  // namespace kavori
