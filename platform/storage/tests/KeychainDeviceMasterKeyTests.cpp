#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "platform/CryptoKitError.hpp"
#include "platform/Keychain.hpp"
#include "platform/SecAccessControl.hpp"
#include "platform/SecureEnclave.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestSecureEnclave.hpp"

namespace kavori {
namespace {

std::shared_ptr<Keychain> openKeychain(const std::filesystem::path& directory) {
  std::vector<std::shared_ptr<MasterKeyKeeper>> keepers{
      std::make_shared<FileMasterKeyKeeper>(Keychain::keyFilePath(directory))};
  return std::make_shared<Keychain>(directory, std::move(keepers),
                                    std::make_shared<SystemRandom>());
}

TEST(KeychainDeviceMasterKey, EnclaveKeysSealedUnderTheKeychainKeyRebuildInTheNextRunOnly) {
  testing::TempDir home;
  const auto access =
      SecAccessControl::create(KeychainAccessibility::afterFirstUnlockThisDeviceOnly, 0);
  const auto verifier = std::make_shared<testing::TestUserVerifier>();

  Bytes wrapped;
  {
    const SecureEnclave enclave(openKeychain(home.path() / "a"), verifier);
    ASSERT_TRUE(enclave.isAvailable());
    wrapped = enclave.makeP256SigningKey(access).dataRepresentation();
  }
  // The same keychain in a later run gives the same key back.
  const SecureEnclave later(openKeychain(home.path() / "a"), verifier);
  EXPECT_NO_THROW(later.p256SigningKey(wrapped));
  // Another device's keychain does not.
  const SecureEnclave elsewhere(openKeychain(home.path() / "b"), verifier);
  EXPECT_THROW(elsewhere.p256SigningKey(wrapped), CryptoKitError);
}

// Random bytes that, once told, hold the caller (the keychain sealing a value
// inside its statement) until let go.
class HoldingRandom final : public RandomSource {
 public:
  Bytes bytes(std::size_t count) override {
    std::unique_lock lock(mutex_);
    if (holdNext_) {
      holdNext_ = false;
      entered_.set_value();
      released_.wait(lock, [this] { return released; });
    }
    return system_.bytes(count);
  }
  UUID uuid() override { return system_.uuid(); }

  std::future<void> holdNext() {
    std::lock_guard lock(mutex_);
    holdNext_ = true;
    return entered_.get_future();
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      released = true;
    }
    released_.notify_all();
  }

 private:
  SystemRandom system_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool holdNext_ = false;
  bool released = false;
  std::promise<void> entered_;
};

TEST(KeychainDeviceMasterKey, EnclaveKeysSignWhileTheKeychainIsBusyOnAnotherThread) {
  testing::TempDir home;
  const auto random = std::make_shared<HoldingRandom>();
  const auto keychain = std::make_shared<Keychain>(
      home.path(),
      std::vector<std::shared_ptr<MasterKeyKeeper>>{
          std::make_shared<FileMasterKeyKeeper>(Keychain::keyFilePath(home.path()))},
      random);
  const SecureEnclave enclave(keychain, std::make_shared<testing::TestUserVerifier>());
  const auto access =
      SecAccessControl::create(KeychainAccessibility::afterFirstUnlockThisDeviceOnly,
                               SecAccessControlFlags::privateKeyUsage);
  const Bytes wrapped = enclave.makeP256SigningKey(access).dataRepresentation();

  // Another thread's add is inside the database, sealing its value.
  auto entered = random->holdNext();
  std::thread writer([&] {
    KeychainItem item;
    item.service = "org.kavori.app";
    item.account = "busy";
    item.data = bytesOf("value");
    EXPECT_EQ(keychain->add(item), errSecSuccess);
  });
  entered.wait();

  auto signing = std::async(std::launch::async, [&] {
    return enclave.p256SigningKey(wrapped).signature(bytesOf("proof"));
  });
  // Only a guard against hanging: the signature needs nothing the writer holds.
  const bool signedMeanwhile =
      signing.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  random->release();
  writer.join();
  EXPECT_TRUE(signedMeanwhile);
  EXPECT_NO_THROW(signing.get());
}

}  // namespace
}  // namespace kavori
