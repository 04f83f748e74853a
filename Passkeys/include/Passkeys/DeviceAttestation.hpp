#pragma once

#include <asio/awaitable.hpp>

#include <optional>

#include "Passkeys/PasskeyRegistrationMaterial.hpp"
#include "platform/Bytes.hpp"

namespace kavori {

// Attests one new passkey to the server, or attests nothing.
class DeviceAttestation {
 public:
  virtual ~DeviceAttestation() = default;

  // `passkeyChallenge`: the server's challenge bytes; `devicePublicKey`: the
  // 77-byte COSE_Key; `credentialId`: the 32 raw id bytes (not their text).
  virtual asio::awaitable<std::optional<PasskeyRegistrationMaterial::AppAttestation>> attest(
      Bytes passkeyChallenge, Bytes devicePublicKey, Bytes credentialId) = 0;
};

}  // namespace kavori
