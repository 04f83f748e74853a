#pragma once

// Header-only: for the tests of libraries that link Passkeys.

#include <exception>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Passkeys/DeviceKeySignerResolverError.hpp"
#include "Passkeys/DeviceKeyStore.hpp"
#include "passkey-crypto/COSEPublicKeyEncoder.hpp"
#include "platform/P256.hpp"
#include "testing/HeldCalls.hpp"

namespace kavori::testing {

// Device passkey keys in memory: software P-256 keys by credential id, no
// confirmation at signing. Failures and waits as the test sets them.
// Operations are recorded when they arrive, before a held call waits.
class InMemoryDeviceKeyStore final : public DeviceKeyStore {
 public:
  InMemoryDeviceKeyStore() = default;
  InMemoryDeviceKeyStore(const InMemoryDeviceKeyStore&) = delete;
  InMemoryDeviceKeyStore& operator=(const InMemoryDeviceKeyStore&) = delete;

  asio::awaitable<bool> hasKey(std::string_view credentialId) override {
    co_return keys.count(std::string(credentialId)) > 0;
  }

  asio::awaitable<Bytes> createKey(std::string_view credentialId) override {
    const std::string id(credentialId);
    created.push_back(id);
    if (journal) journal->push_back("createKey " + id);
    co_await createCalls.pass();
    if (createFailure) std::rethrow_exception(createFailure);
    const auto key = P256PrivateKey::generate();
    keys.insert_or_assign(id, key);
    co_return COSEPublicKeyEncoder::encodeES256(key.publicKey().x963Representation());
  }

  asio::awaitable<std::unique_ptr<DeviceKeySigner>> signer(std::string_view credentialId) override {
    const auto found = keys.find(std::string(credentialId));
    if (found == keys.end()) throw DeviceKeySignerResolverError::noKeyForCredential();
    co_return std::make_unique<Signer>(found->second, signedFor);
  }

  asio::awaitable<void> deleteKey(std::string_view credentialId) override {
    const std::string id(credentialId);
    deleted.push_back(id);
    if (journal) journal->push_back("deleteKey " + id);
    if (deleteFailure) std::rethrow_exception(deleteFailure);
    keys.erase(id);
    co_return;
  }

  asio::awaitable<void> deleteEveryKey() override {
    if (deleteFailure) std::rethrow_exception(deleteFailure);
    keys.clear();
    co_return;
  }

  bool holds(const std::string& credentialId) const { return keys.count(credentialId) > 0; }

  std::map<std::string, P256PrivateKey> keys;
  // The credential ids of every createKey and deleteKey call, in order.
  std::vector<std::string> created;
  std::vector<std::string> deleted;
  // The relying party of every signature, in order.
  std::vector<std::string> signedFor;
  // While set, every createKey (after its wait) or every deletion throws it.
  std::exception_ptr createFailure;
  std::exception_ptr deleteFailure;
  HeldCalls createCalls;
  // When set, every createKey and deleteKey adds a line as it arrives.
  std::vector<std::string>* journal = nullptr;

 private:
  class Signer final : public DeviceKeySigner {
   public:
    Signer(P256PrivateKey key, std::vector<std::string>& signedFor)
        : key_(std::move(key)), signedFor_(signedFor) {}
    Bytes exportCOSEPublicKey() const override {
      return COSEPublicKeyEncoder::encodeES256(key_.publicKey().x963Representation());
    }
    asio::awaitable<Bytes> sign(ByteView data, std::string_view relyingParty) const override {
      signedFor_.emplace_back(relyingParty);
      co_return derRepresentation(key_.signature(data));
    }

   private:
    P256PrivateKey key_;
    std::vector<std::string>& signedFor_;
  };
};

}  // namespace kavori::testing
