#pragma once

#include <asio/awaitable.hpp>

#include <memory>
#include <string_view>

#include "Passkeys/DeviceKeySigner.hpp"
#include "platform/Bytes.hpp"

namespace kavori {

// The device passkey keys, one per credential id (the base64url text of the
// credential's 32 random id bytes). Every operation is asynchronous and may
// throw; a credential id must stay valid until the operation has been awaited.
class DeviceKeyStore {
 public:
  virtual ~DeviceKeyStore() = default;

  // Whether a usable key exists for the id.
  virtual asio::awaitable<bool> hasKey(std::string_view credentialId) = 0;
  // Makes a new key for the id, replacing one it had; gives its public key as
  // a 77-byte COSE key.
  virtual asio::awaitable<Bytes> createKey(std::string_view credentialId) = 0;
  // The signer of the id's key; DeviceKeySignerResolverError when there is none.
  virtual asio::awaitable<std::unique_ptr<DeviceKeySigner>> signer(
      std::string_view credentialId) = 0;
  // Deletes the id's key; no key is no failure.
  virtual asio::awaitable<void> deleteKey(std::string_view credentialId) = 0;
  // Deletes every key; none is no failure.
  virtual asio::awaitable<void> deleteEveryKey() = 0;

  // Deletes the id's key; when that fails, logs the failure's type (category
  // "device-key-store") and returns normally. Never throws.
  asio::awaitable<void> discardKey(std::string_view credentialId);
};

}  // namespace kavori
