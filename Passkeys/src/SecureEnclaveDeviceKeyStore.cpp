#include "Passkeys/SecureEnclaveDeviceKeyStore.hpp"

#include "Passkeys/DeviceKeySignerResolverError.hpp"
#include "Passkeys/SecureEnclaveAccessControl.hpp"
#include "Passkeys/SecureEnclaveDeviceKeyError.hpp"
#include "passkey-crypto/COSEPublicKeyEncoder.hpp"

namespace kavori {

SecureEnclaveDeviceKeyStore::SecureEnclaveDeviceKeyStore(std::optional<std::string> accessGroup,
                                                         std::string signingReason,
                                                         Confirmation confirmation,
                                                         KeychainItemAPI keychain,
                                                         DeviceKeyPlatform platform)
    : secureStore_(std::make_shared<ServiceScopedKeychainStore>(
          service, std::move(accessGroup), std::move(keychain), *platform.workers)),
      signingReason_(std::move(signingReason)),
      confirmation_(std::move(confirmation)),
      available_([enclave = platform.enclave] { return enclave && enclave->isAvailable(); }),
      platform_(std::move(platform)) {}

asio::awaitable<bool> SecureEnclaveDeviceKeyStore::hasKey(std::string_view credentialId) {
  const std::optional<Bytes> blob = co_await secureStore_->read(credentialId);
  if (!blob) co_return false;
  const auto& available = available_;
  const auto& enclave = *platform_.enclave;
  auto rebuild = [&available, &enclave, &blob] {
    if (!available()) throw SecureEnclaveDeviceKeyError::secureEnclaveUnavailable();
    try {
      (void)enclave.p256SigningKey(*blob);
    } catch (const std::exception&) {
      throw SecureEnclaveDeviceKeyError::keyReconstructionFailed();
    }
  };
  co_await platform_.workers->run(std::move(rebuild));
  co_return true;
}

asio::awaitable<Bytes> SecureEnclaveDeviceKeyStore::createKey(std::string_view credentialId) {
  const auto& available = available_;
  const auto& enclave = *platform_.enclave;
  auto make = [&available, &enclave] {
    if (!available()) throw SecureEnclaveDeviceKeyError::secureEnclaveUnavailable();
    const SecAccessControl control =
        SecureEnclaveAccessControl::biometryCurrentSetOrDevicePasscode();
    const SecureEnclaveP256SigningKey key = enclave.makeP256SigningKey(control);
    return std::pair(key.dataRepresentation(), key.publicKey());
  };
  const auto [blob, publicKey] = co_await platform_.workers->run(std::move(make));
  co_await secureStore_->write(blob, credentialId);
  co_return COSEPublicKeyEncoder::encodeES256(publicKey.x963Representation());
}

asio::awaitable<std::unique_ptr<DeviceKeySigner>> SecureEnclaveDeviceKeyStore::signer(
    std::string_view credentialId) {
  std::optional<Bytes> blob = co_await secureStore_->read(credentialId);
  if (!blob) throw DeviceKeySignerResolverError::noKeyForCredential();
  co_return std::make_unique<SecureEnclaveDeviceKeySigner>(std::move(*blob), signingReason_,
                                                           confirmation_, available_, platform_);
}

asio::awaitable<void> SecureEnclaveDeviceKeyStore::deleteKey(std::string_view credentialId) {
  // A missing item is no failure.
  co_await secureStore_->remove(credentialId);
}

asio::awaitable<void> SecureEnclaveDeviceKeyStore::deleteEveryKey() {
  co_await secureStore_->deleteAll();
}

}  // namespace kavori
