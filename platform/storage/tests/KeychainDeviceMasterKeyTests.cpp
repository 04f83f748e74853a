#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kavori
