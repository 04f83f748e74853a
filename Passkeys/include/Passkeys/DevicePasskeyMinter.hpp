#pragma once

#include <asio/awaitable.hpp>

#include <memory>

#include "Passkeys/AppAttestProvider.hpp"
#include "Passkeys/DeviceAttestation.hpp"
#include "Passkeys/DeviceKeyStore.hpp"
#include "Passkeys/PasskeyRegistrationMaterial.hpp"
#include "platform/Bytes.hpp"
#include "platform/Random.hpp"

namespace kavori {

// Makes the local half of a new device passkey: a fresh credential id, a key
// stored under it and, when the minter attests, an App Attest attestation
// bound to the challenge, the key and the id. It talks to no server. A plain
// value; copies share their ports.
class DevicePasskeyMinter {
 public:
  // An attested minter: its attestation is App Attest over `appAttest`.
  DevicePasskeyMinter(std::shared_ptr<DeviceKeyStore> keyStore,
                      std::shared_ptr<AppAttestProvider> appAttest,
                      std::shared_ptr<RandomSource> random);
  // A minter whose passkeys carry no attestation.
  static DevicePasskeyMinter unattested(std::shared_ptr<DeviceKeyStore> keyStore,
                                        std::shared_ptr<RandomSource> random);

  // `passkeyChallenge`: this registration's challenge bytes (the server's
  // base64url text, decoded). Throws
  // - DevicePasskeyMintingError::randomGenerationFailed when the random
  //   source fails: nothing was made;
  // - the key store's error when the key cannot be made: nothing is deleted;
  // - the attestation's error, after the new key was discarded.
  // The new key stays in the store once the material is returned.
  asio::awaitable<PasskeyRegistrationMaterial> mint(Bytes passkeyChallenge) const;

  const std::shared_ptr<DeviceKeyStore>& keyStore() const { return keyStore_; }
  const std::shared_ptr<DeviceAttestation>& attestation() const { return attestation_; }

 private:
  DevicePasskeyMinter(std::shared_ptr<DeviceKeyStore> keyStore,
                      std::shared_ptr<DeviceAttestation> attestation,
                      std::shared_ptr<RandomSource> random);

  std::shared_ptr<DeviceKeyStore> keyStore_;
  std::shared_ptr<DeviceAttestation> attestation_;
  std::shared_ptr<RandomSource> random_;
};

}  // namespace kavori
