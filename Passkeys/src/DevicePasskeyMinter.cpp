#include "Passkeys/DevicePasskeyMinter.hpp"

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "AppFoundation/Base64URL.hpp"
#include "Passkeys/AppAttestDeviceAttestation.hpp"
#include "Passkeys/DevicePasskeyMintingError.hpp"
#include "Passkeys/NoDeviceAttestation.hpp"

namespace kavori {
namespace {

constexpr std::size_t credentialIdLength = 32;

}  // namespace

DevicePasskeyMinter::DevicePasskeyMinter(std::shared_ptr<DeviceKeyStore> keyStore,
                                         std::shared_ptr<AppAttestProvider> appAttest,
                                         std::shared_ptr<RandomSource> random)
    : DevicePasskeyMinter(std::move(keyStore),
                          std::make_shared<AppAttestDeviceAttestation>(std::move(appAttest)),
                          std::move(random)) {}

DevicePasskeyMinter::DevicePasskeyMinter(std::shared_ptr<DeviceKeyStore> keyStore,
                                         std::shared_ptr<DeviceAttestation> attestation,
                                         std::shared_ptr<RandomSource> random)
    : keyStore_(std::move(keyStore)),
      attestation_(std::move(attestation)),
      random_(std::move(random)) {}

DevicePasskeyMinter DevicePasskeyMinter::unattested(std::shared_ptr<DeviceKeyStore> keyStore,
                                                    std::shared_ptr<RandomSource> random) {
  return DevicePasskeyMinter(std::move(keyStore), std::make_shared<NoDeviceAttestation>(),
                             std::move(random));
}

asio::awaitable<PasskeyRegistrationMaterial> DevicePasskeyMinter::mint(
    Bytes passkeyChallenge) const {
  Bytes idBytes;
  try {
    idBytes = random_->bytes(credentialIdLength);
  } catch (const RandomGenerationError& error) {
    throw DevicePasskeyMintingError::randomGenerationFailed(error.status());
  }
  const std::string credentialId = base64URLEncode(idBytes);

  const Bytes devicePublicKey = co_await keyStore_->createKey(credentialId);

  std::optional<PasskeyRegistrationMaterial::AppAttestation> attestation;
  std::exception_ptr failure;
  try {
    // The raw id bytes are what the attestation binds, not their text.
    attestation =
        co_await attestation_->attest(std::move(passkeyChallenge), devicePublicKey, idBytes);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // A key without its attestation is of no use to the server. The caller
    // hears of the attestation's failure, never of a failed deletion.
    co_await keyStore_->discardKey(credentialId);
    std::rethrow_exception(failure);
  }
  co_return PasskeyRegistrationMaterial{base64URLEncode(devicePublicKey), credentialId,
                                        std::move(attestation)};
}

}  // namespace kavori
