#pragma once

#include <memory>

#include "Passkeys/AppAttestProvider.hpp"
#include "Passkeys/DeviceAttestation.hpp"
#include "platform/DCError.hpp"

namespace kavori {

// Whether App Attest refused the key itself (invalid input or invalid key), so
// that a fresh key may succeed where this one failed.
bool refusesKey(const DCError& error);

// Attests each passkey with an App Attest key of its own, made for it and used
// once. A key that App Attest refuses is left as it is and replaced once.
class AppAttestDeviceAttestation final : public DeviceAttestation {
 public:
  explicit AppAttestDeviceAttestation(std::shared_ptr<AppAttestProvider> appAttest);

  // Throws the provider's error (after one more round when the first refused
  // the key), or DevicePasskeyMintingError::malformedAppleKeyId for a key
  // identifier that is not standard base64.
  asio::awaitable<std::optional<PasskeyRegistrationMaterial::AppAttestation>> attest(
      Bytes passkeyChallenge, Bytes devicePublicKey, Bytes credentialId) override;

  const std::shared_ptr<AppAttestProvider>& appAttest() const { return appAttest_; }

 private:
  const std::shared_ptr<AppAttestProvider> appAttest_;
};

}  // namespace kavori
