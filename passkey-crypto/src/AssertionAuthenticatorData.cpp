/*
 * Lays out the 37 bytes of authenticator data, joins them with a client data hash into the 69
 * bytes to sign, and checks such data by length and flags. Both producing paths go through
 * build(), so the data returned beside the signable bytes is the same data that opens them.
 * Nothing is kept between calls, and failures are thrown as AssemblyError.
 */
#include "passkey-crypto/AssertionAuthenticatorData.hpp"

#include "platform/SHA256.hpp"

namespace kavori {

std::string_view AssertionAuthenticatorData::AssemblyError::caseName(AssemblyErrorCase c) {
  switch (c) {
    case AssemblyErrorCase::invalidAuthenticatorDataLength:
      return "invalidAuthenticatorDataLength";
    case AssemblyErrorCase::unexpectedFlags:
      return "unexpectedFlags";
    case AssemblyErrorCase::invalidClientDataHashLength:
      return "invalidClientDataHashLength";
  }
  // Reached when the value is none of the enumerators, which an enum class can still hold after a
  // cast.
  return "invalidClientDataHashLength";
}

std::string AssertionAuthenticatorData::AssemblyError::description() const {
  switch (kind()) {
    case AssemblyErrorCase::invalidAuthenticatorDataLength:
      return "authenticator data has " + std::to_string(value_) + " bytes, not 37";
    case AssemblyErrorCase::unexpectedFlags:
      // The flags byte is printed in decimal: 0x0D reads as 13.
      return "authenticator data flags are " + std::to_string(value_) + ", not 0x1D";
    case AssemblyErrorCase::invalidClientDataHashLength:
      break;
  }
  return "the client data hash does not have 32 bytes";
}

Bytes AssertionAuthenticatorData::build(std::string_view rpId) {
  // These bytes are signed and checked by every relying party: their form is
  // fixed here. Both backup bits are set on every assertion.
  const SHA256Digest rpIdHash =
      sha256(ByteView(reinterpret_cast<const std::uint8_t*>(rpId.data()), rpId.size()));
  Bytes data;
  data.reserve(length);
  data.assign(rpIdHash.begin(), rpIdHash.end());
  data.push_back(flags);
  // The counter's four zero bytes complete the length: 32 + 1 + 4 = 37.
  data.insert(data.end(), 4, 0x00);
  return data;
}

AssertionAuthenticatorData::Signable AssertionAuthenticatorData::dataToSign(
    std::string_view rpId, ByteView clientDataHash) {
  // Checked before any hashing, so a wrong hash yields no partial result.
  if (clientDataHash.size() != clientDataHashLength) {
    throw AssemblyError::invalidClientDataHashLength();
  }
  Signable signable;
  signable.authenticatorData = build(rpId);
  signable.dataToSign.reserve(length + clientDataHashLength);
  signable.dataToSign.assign(signable.authenticatorData.begin(), signable.authenticatorData.end());
  signable.dataToSign.insert(signable.dataToSign.end(), clientDataHash.begin(),
                             clientDataHash.end());
  return signable;
}

void AssertionAuthenticatorData::validate(ByteView authenticatorData) {
  // The length must be settled first: the flags are read at index 32, which shorter data may not
  // have.
  if (authenticatorData.size() != length) {
    throw AssemblyError::invalidAuthenticatorDataLength(authenticatorData.size());
  }
  if (authenticatorData[flagsOffset] != flags) {
    throw AssemblyError::unexpectedFlags(authenticatorData[flagsOffset]);
  }
}

}  // namespace kavori
