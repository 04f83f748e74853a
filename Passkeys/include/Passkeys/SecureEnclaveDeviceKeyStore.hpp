#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Passkeys/DeviceKeyPlatform.hpp"
#include "Passkeys/DeviceKeyStore.hpp"
#include "Passkeys/SecureEnclaveDeviceKeySigner.hpp"
#include "keychain/ServiceScopedKeychainStore.hpp"
#include "platform/Keychain.hpp"

namespace kavori {

// The device passkey keys in the Secure Enclave. Each key's data
// representation (its sealed blob) is kept as it is in one generic-password
// item of the service "org.kavori.passkey.se-key" whose account is the
// credential id, in the keychain access group both programs share: the app
// creates and deletes keys, the extension signs with them. The item carries
// no access control of its own; the key's protection is the enclave's.
//
// Keys are made with SecureEnclaveAccessControl; every signature needs a
// fresh confirmation by the person. Public keys leave only as COSE keys.
//
// Keeps no state beyond its fields; may be used from any task. Keychain
// calls and key operations run on the platform's worker pool.
class SecureEnclaveDeviceKeyStore final : public DeviceKeyStore {
 public:
  static constexpr const char* service = "org.kavori.passkey.se-key";

  using Confirmation = SecureEnclaveDeviceKeySigner::Confirmation;

  // `accessGroup`: the shared keychain access group (absent: none is named).
  // `signingReason`: shown when the person confirms a signature ("Sign in
  // with your passkey").
  SecureEnclaveDeviceKeyStore(std::optional<std::string> accessGroup, std::string signingReason,
                              Confirmation confirmation, KeychainItemAPI keychain,
                              DeviceKeyPlatform platform);

  const ServiceScopedKeychainStore& secureStore() const { return *secureStore_; }
  const std::string& signingReason() const { return signingReason_; }

  // False without an item (the enclave is not asked); with one,
  // secureEnclaveUnavailable without an enclave, keyReconstructionFailed for a
  // blob the enclave cannot rebuild. Keychain failures throw SecureStoreError.
  asio::awaitable<bool> hasKey(std::string_view credentialId) override;
  // Does not look for an existing key: the new blob replaces the old one.
  asio::awaitable<Bytes> createKey(std::string_view credentialId) override;
  // Reads the item only; the enclave is not asked here.
  asio::awaitable<std::unique_ptr<DeviceKeySigner>> signer(std::string_view credentialId) override;
  asio::awaitable<void> deleteKey(std::string_view credentialId) override;
  asio::awaitable<void> deleteEveryKey() override;

 private:
  std::shared_ptr<ServiceScopedKeychainStore> secureStore_;
  std::string signingReason_;
  Confirmation confirmation_;
  SecureEnclaveDeviceKeySigner::Availability available_;
  DeviceKeyPlatform platform_;
};

}  // namespace kavori
