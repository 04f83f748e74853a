#pragma once

#include <string>

#include "Passkeys/PasskeyKind.hpp"
#include "Passkeys/PasskeyRegistrationMaterial.hpp"

namespace kavori {

// One registration ready to be sent. Its new key is in the key store from
// the preparation on; one that is never sent stays there.
template <class Result>
struct PreparedRegistration {
  PasskeyKind<Result> kind;
  std::string deviceId;
  // The challenge exactly as the server sent it (base64url).
  std::string challenge;
  PasskeyRegistrationMaterial material;
};

}  // namespace kavori
