#include "Passkeys/SecureEnclaveDeviceKeyError.hpp"

namespace kavori {

std::string_view SecureEnclaveDeviceKeyError::caseName(SecureEnclaveDeviceKeyErrorCase c) {
  switch (c) {
    case SecureEnclaveDeviceKeyErrorCase::secureEnclaveUnavailable:
      return "secureEnclaveUnavailable";
    case SecureEnclaveDeviceKeyErrorCase::accessControlCreationFailed:
      return "accessControlCreationFailed";
    case SecureEnclaveDeviceKeyErrorCase::keyReconstructionFailed:
      return "keyReconstructionFailed";
  }
  return "keyReconstructionFailed";
}

std::string SecureEnclaveDeviceKeyError::description() const {
  switch (kind()) {
    case SecureEnclaveDeviceKeyErrorCase::secureEnclaveUnavailable:
      return "this computer has no usable Secure Enclave";
    case SecureEnclaveDeviceKeyErrorCase::accessControlCreationFailed:
      return "the key's access control could not be made";
    case SecureEnclaveDeviceKeyErrorCase::keyReconstructionFailed:
      break;
  }
  return "a stored key could not be rebuilt";
}

}  // namespace kavori
