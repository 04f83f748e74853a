#pragma once

namespace kavori {

// How the key store has a key use confirmed.
enum class DeviceConfirmation {
  // With biometry or the device password.
  biometricOrPasscode,
  // With the device password only.
  passcodeOnly,
};

}  // namespace kavori
