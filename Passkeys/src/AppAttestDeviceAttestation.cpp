#include "Passkeys/AppAttestDeviceAttestation.hpp"

#include <utility>

#include "AppFoundation/Base64URL.hpp"
#include "Passkeys/DevicePasskeyMintingError.hpp"
#include "passkey-crypto/DeviceAttestationBinding.hpp"

namespace kavori {

bool refusesKey(const DCError& error) {
  return error.code() == DCError::invalidInput || error.code() == DCError::invalidKey;
}

AppAttestDeviceAttestation::AppAttestDeviceAttestation(std::shared_ptr<AppAttestProvider> appAttest)
    : appAttest_(std::move(appAttest)) {}

asio::awaitable<std::optional<PasskeyRegistrationMaterial::AppAttestation>>
AppAttestDeviceAttestation::attest(Bytes passkeyChallenge, Bytes devicePublicKey,
                                   Bytes credentialId) {
  const SHA256Digest digest =
      DeviceAttestationBinding::clientDataHash(passkeyChallenge, devicePublicKey, credentialId);
  const Bytes clientDataHash(digest.begin(), digest.end());

  std::string keyId;
  Bytes attestationObject;
  bool attested = false;
  try {
    keyId = co_await appAttest_->generateKey();
    attestationObject = co_await appAttest_->attestKey(keyId, clientDataHash);
    attested = true;
  } catch (const DCError& error) {
    if (!refusesKey(error)) throw;
  }
  if (!attested) {
    // The refused key is left as it is; a fresh one gets the one more round,
    // and whatever that round ends with is final.
    keyId = co_await appAttest_->generateKey();
    attestationObject = co_await appAttest_->attestKey(keyId, clientDataHash);
  }

  Bytes keyIdBytes;
  if (!base64Decode(keyId, keyIdBytes)) throw DevicePasskeyMintingError::malformedAppleKeyId();
  co_return PasskeyRegistrationMaterial::AppAttestation{base64URLEncode(keyIdBytes),
                                                        base64URLEncode(attestationObject)};
}

}  // namespace kavori
