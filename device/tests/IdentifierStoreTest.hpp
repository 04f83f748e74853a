/*
 * Gives the identifier store tests a shared fixture and a store that fails on demand. The fixture
 * builds both identifier stores over one secure store, so a test can prepare or inspect an item
 * directly and see the effect through them. Its helpers run awaitables to their end on one
 * io_context and turn a thrown SecureStoreError into a value to compare.
 */
#pragma once

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <functional>
#include <optional>

#include "device/DeviceIdStore.hpp"
#include "device/InstallIdStore.hpp"
#include "keychain/KeychainSecureStore.hpp"
#include "keychain/SecureStoreError.hpp"
#include "testing/Async.hpp"
#include "testing/FixedRandom.hpp"
#include "testing/TempDir.hpp"

namespace kavori {

// The identifiers the fixed random source gives first and second. Drawing the second one after a
// test shows that only one was used before.
inline constexpr const char* firstUUID = "00000000-0000-4000-8000-000000000001";
inline constexpr const char* secondUUID = "00000000-0000-4000-8000-000000000002";

// The identifier stores over a real keychain database in a temporary folder.
class IdentifierStoreTest : public ::testing::Test {
 protected:
  template <class T>
  T run(asio::awaitable<T> operation) {
    return testing::runAsync(io, std::move(operation));
  }

  // Also replaces the fixture's keychain member, which the returned store works on.
  std::shared_ptr<KeychainSecureStore> storeIn(const testing::TempDir& dir) {
    const auto directory = dir.path() / "kavori";
    keychain = std::make_shared<Keychain>(
        directory,
        std::vector<std::shared_ptr<MasterKeyKeeper>>{
            std::make_shared<FileMasterKeyKeeper>(Keychain::keyFilePath(directory))},
        std::make_shared<SystemRandom>());
    return std::make_shared<KeychainSecureStore>("org.kavori.app", "TEAM.group.org.kavori",
                                                 KeychainItemAPI::over(keychain), workers);
  }

  // Reads the item without going through an identifier store, so a test can compare what was
  // stored with what was answered.
  std::optional<std::string> storedText(std::string_view key) {
    const auto bytes = run(secureStore->read(key));
    if (!bytes) return std::nullopt;
    return textOf(*bytes);
  }

  // The order of these members matters: secureStore's initializer calls storeIn, which uses temp
  // and workers and assigns keychain. Declared after secureStore, keychain would be reset by its
  // own initialization.
  testing::TempDir temp;
  std::shared_ptr<Keychain> keychain;
  asio::io_context io;
  WorkerPool workers{4};
  std::shared_ptr<KeychainSecureStore> secureStore = storeIn(temp);
  std::shared_ptr<testing::FixedRandom> random = std::make_shared<testing::FixedRandom>();
  KeychainInstallIdStore installIds{secureStore, random};
  KeychainDeviceIdStore deviceIds{secureStore};

  // The SecureStoreError that `operation` (giving an awaitable) ends with.
  template <class Operation>
  std::optional<SecureStoreError> thrown(Operation operation) {
    // The operation is both created and run inside the try; errors of other types pass through to
    // the test.
    try {
      run(operation());
    } catch (const SecureStoreError& error) {
      return error;
    }
    return std::nullopt;
  }
};

// A keychain that refuses everything, as one that is not yet unlocked.
class RefusingStore final : public SecureStore {
 public:
  asio::awaitable<std::optional<Bytes>> read(std::string_view) override {
    throw refusal();
    // Never reached, but a co_return makes the function a coroutine, so the error appears when the
    // call is awaited, not when it is made. The other overrides do the same.
    co_return std::nullopt;
  }
  asio::awaitable<void> write(ByteView, std::string_view) override {
    throw refusal();
    co_return;
  }
  asio::awaitable<void> write(ByteView, std::string_view, std::string_view) override {
    throw refusal();
    co_return;
  }
  asio::awaitable<bool> replace(ByteView, std::string_view, std::optional<std::string_view>,
                                std::string_view) override {
    throw refusal();
    co_return false;
  }
  asio::awaitable<void> remove(std::string_view) override {
    throw refusal();
    co_return;
  }
  asio::awaitable<bool> add(ByteView, std::string_view) override {
    throw refusal();
    co_return false;
  }

  static SecureStoreError refusal() {
    return SecureStoreError::underlying(errSecInteractionNotAllowed);
  }
};

}  // namespace kavori
