#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "platform/Error.hpp"

namespace kavori {

enum class CryptoKitErrorCase {
  // A key of the wrong length.
  incorrectKeySize,
  // A parameter (signature, wrapped key, point) of the wrong length or form.
  incorrectParameterSize,
  // Bytes of the right length that are no valid value (a scalar outside the
  // curve's order, a point off the curve, an unknown wrapping format).
  invalidParameter,
  // Authenticated decryption failed: the data was not sealed under this key.
  authenticationFailure,
  // The cryptographic library itself failed; the code is its reason code.
  underlyingCoreCryptoError,
};

// The failures of the cryptographic layers (P-256, SHA-256, the Secure
// Enclave's key wrapping), in the vocabulary of the platform's framework.
class CryptoKitError final : public CaseError<CryptoKitError, CryptoKitErrorCase> {
 public:
  static CryptoKitError incorrectKeySize(std::string detail = {}) {
    return CryptoKitError(CryptoKitErrorCase::incorrectKeySize, 0, std::move(detail));
  }
  static CryptoKitError incorrectParameterSize(std::string detail = {}) {
    return CryptoKitError(CryptoKitErrorCase::incorrectParameterSize, 0, std::move(detail));
  }
  static CryptoKitError invalidParameter(std::string detail = {}) {
    return CryptoKitError(CryptoKitErrorCase::invalidParameter, 0, std::move(detail));
  }
  static CryptoKitError authenticationFailure(std::string detail = {}) {
    return CryptoKitError(CryptoKitErrorCase::authenticationFailure, 0, std::move(detail));
  }
  static CryptoKitError underlyingCoreCryptoError(std::int32_t code, std::string detail = {}) {
    return CryptoKitError(CryptoKitErrorCase::underlyingCoreCryptoError, code, std::move(detail));
  }

  static std::string_view caseName(CryptoKitErrorCase c);

  // The library's reason code, for underlyingCoreCryptoError; 0 otherwise.
  std::int32_t code() const { return code_; }
  std::string description() const override;

 private:
  CryptoKitError(CryptoKitErrorCase c, std::int32_t code, std::string detail)
      : CaseError(c, payloadOf(c)), code_(code), detail_(std::move(detail)) {}
  static std::variant<ErrorCase::None, ErrorCase::Nested, ErrorCase::Plain> payloadOf(
      CryptoKitErrorCase c) {
    if (c == CryptoKitErrorCase::underlyingCoreCryptoError) return ErrorCase::Plain{};
    return ErrorCase::None{};
  }

  std::int32_t code_;
  std::string detail_;
};

}  // namespace kavori
