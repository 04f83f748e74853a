#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "platform/Bytes.hpp"
#include "platform/Error.hpp"

namespace kavori {

// The authenticator data of a passkey assertion made on this computer, and the
// bytes its key signs. The form is fixed: 37 bytes, with no attested
// credential data and no extensions.
//
//   offset 0, 32 bytes: SHA-256 of the relying party identifier's UTF-8 bytes,
//                       exactly as passed (no case folding or normalization)
//   offset 32, 1 byte:  flags 0x1D: user present, user verified, backup
//                       eligible and backup state, on every assertion
//   offset 33, 4 bytes: the signature counter, always zero
//
// Pure functions; safe from any thread.
struct AssertionAuthenticatorData {
  AssertionAuthenticatorData() = delete;

  static constexpr std::size_t length = 37;
  static constexpr std::size_t flagsOffset = 32;
  static constexpr std::uint8_t flags = 0x1D;
  static constexpr std::size_t clientDataHashLength = 32;

  enum class AssemblyErrorCase {
    invalidAuthenticatorDataLength,
    unexpectedFlags,
    invalidClientDataHashLength,
  };

  class AssemblyError final : public CaseError<AssemblyError, AssemblyErrorCase> {
   public:
    // The byte count found.
    static AssemblyError invalidAuthenticatorDataLength(std::size_t count) {
      return AssemblyError(AssemblyErrorCase::invalidAuthenticatorDataLength, count);
    }
    // The flags byte found.
    static AssemblyError unexpectedFlags(std::uint8_t value) {
      return AssemblyError(AssemblyErrorCase::unexpectedFlags, value);
    }
    static AssemblyError invalidClientDataHashLength() {
      return AssemblyError(AssemblyErrorCase::invalidClientDataHashLength, 0);
    }

    static std::string_view caseName(AssemblyErrorCase c);
    // The count or the flags byte; 0 for invalidClientDataHashLength.
    std::size_t value() const { return value_; }
    std::string description() const override;

    bool operator==(const AssemblyError& other) const {
      return kind() == other.kind() && value_ == other.value_;
    }

   private:
    AssemblyError(AssemblyErrorCase c, std::size_t value)
        : CaseError(c, payloadOf(c)), value_(value) {}
    static std::variant<ErrorCase::None, ErrorCase::Nested, ErrorCase::Plain> payloadOf(
        AssemblyErrorCase c) {
      // A number adds nothing to the failure's name.
      if (c == AssemblyErrorCase::invalidClientDataHashLength) return ErrorCase::None{};
      return ErrorCase::Plain{};
    }

    std::size_t value_;
  };

  // The authenticator data and, after it, the client data hash: the 37 and
  // the 69 bytes of one assertion.
  struct Signable {
    Bytes authenticatorData;
    Bytes dataToSign;
  };

  // The 37 bytes for `rpId`. Never fails.
  static Bytes build(std::string_view rpId);

  // The authenticator data and the bytes to sign. Throws
  // invalidClientDataHashLength unless the hash has exactly 32 bytes.
  static Signable dataToSign(std::string_view rpId, ByteView clientDataHash);

  // Checks authenticator data before it is signed over: exactly 37 bytes
  // (else invalidAuthenticatorDataLength with the count), then flags 0x1D
  // (else unexpectedFlags with the byte). The relying party hash and the
  // counter are not checked.
  static void validate(ByteView authenticatorData);
};

}  // namespace kavori
