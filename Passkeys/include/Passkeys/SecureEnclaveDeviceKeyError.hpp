#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/Error.hpp"

namespace kavori {

enum class SecureEnclaveDeviceKeyErrorCase {
  // This computer has no usable Secure Enclave (its device master key cannot
  // be had).
  secureEnclaveUnavailable,
  // The access control could not be made and the platform gave no error.
  accessControlCreationFailed,
  // A stored key blob could not be turned back into a key.
  keyReconstructionFailed,
};

class SecureEnclaveDeviceKeyError final
    : public CaseError<SecureEnclaveDeviceKeyError, SecureEnclaveDeviceKeyErrorCase> {
 public:
  static SecureEnclaveDeviceKeyError secureEnclaveUnavailable() {
    return SecureEnclaveDeviceKeyError(SecureEnclaveDeviceKeyErrorCase::secureEnclaveUnavailable);
  }
  static SecureEnclaveDeviceKeyError accessControlCreationFailed() {
    return SecureEnclaveDeviceKeyError(
        SecureEnclaveDeviceKeyErrorCase::accessControlCreationFailed);
  }
  static SecureEnclaveDeviceKeyError keyReconstructionFailed() {
    return SecureEnclaveDeviceKeyError(SecureEnclaveDeviceKeyErrorCase::keyReconstructionFailed);
  }

  static std::string_view caseName(SecureEnclaveDeviceKeyErrorCase c);
  std::string description() const override;

  bool operator==(const SecureEnclaveDeviceKeyError& other) const { return kind() == other.kind(); }

 private:
  explicit SecureEnclaveDeviceKeyError(SecureEnclaveDeviceKeyErrorCase c) : CaseError(c) {}
};

}  // namespace kavori

template <>
struct std::hash<kavori::SecureEnclaveDeviceKeyError> {
  std::size_t operator()(const kavori::SecureEnclaveDeviceKeyError& error) const noexcept {
    return static_cast<std::size_t>(error.kind());
  }
};
