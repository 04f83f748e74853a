#include "Passkeys/SecureEnclaveAccessControl.hpp"

#include "Passkeys/SecureEnclaveDeviceKeyError.hpp"
#include "platform/Error.hpp"

namespace kavori {

SecAccessControl SecureEnclaveAccessControl::biometryCurrentSetOrDevicePasscode() {
  try {
    return SecAccessControl::create(KeychainAccessibility::whenPasscodeSetThisDeviceOnly, flags);
  } catch (const Error&) {
    // The platform's own error says more than ours.
    throw;
  } catch (const std::exception&) {
    throw SecureEnclaveDeviceKeyError::accessControlCreationFailed();
  }
}

}  // namespace kavori
