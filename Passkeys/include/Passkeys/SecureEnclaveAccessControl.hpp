#pragma once

#include <cstdint>

#include "platform/SecAccessControl.hpp"

namespace kavori {

// The access control of every device passkey key: usable only while a device
// password is set, on this device, and each signature confirmed with a
// fingerprint of the currently enrolled set or the device password.
struct SecureEnclaveAccessControl {
  SecureEnclaveAccessControl() = delete;

  // Private-key usage, biometry of the current set, "or", device passcode.
  static constexpr std::uint32_t flags =
      SecAccessControlFlags::privateKeyUsage | SecAccessControlFlags::biometryCurrentSet |
      SecAccessControlFlags::orConstraints | SecAccessControlFlags::devicePasscode;
  static_assert(flags == 0x40004018);

  // Throws the platform's error when the control cannot be made, else
  // SecureEnclaveDeviceKeyError::accessControlCreationFailed.
  static SecAccessControl biometryCurrentSetOrDevicePasscode();
};

}  // namespace kavori
