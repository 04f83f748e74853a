#include <gtest/gtest.h>

#include "platform/CryptoKitError.hpp"
#include "platform/MasterKey.hpp"
#include "platform/SecAccessControl.hpp"
#include "platform/SecureEnclave.hpp"
#include "testing/ES256Oracle.hpp"
#include "testing/TestSecureEnclave.hpp"

namespace kavori {
namespace {

namespace flags = SecAccessControlFlags;

SecAccessControl signingOnly() {
  return SecAccessControl::create(KeychainAccessibility::afterFirstUnlockThisDeviceOnly,
                                  flags::privateKeyUsage);
}

SecAccessControl withPresence() {
  return SecAccessControl::create(KeychainAccessibility::whenPasscodeSetThisDeviceOnly,
                                  flags::privateKeyUsage | flags::userPresence);
}

template <class Operation>
CryptoKitErrorCase cryptoFailure(Operation operation) {
  try {
    operation();
  } catch (const CryptoKitError& error) {
    return error.kind();
  }
  ADD_FAILURE() << "no CryptoKitError";
  return CryptoKitErrorCase::underlyingCoreCryptoError;
}

class SecureEnclaveTest : public ::testing::Test {
 protected:
  testing::TestSecureEnclave device;
  const SecureEnclave& enclave = *device.enclave;
};

TEST_F(SecureEnclaveTest, AKeyRebuildsFromItsDataRepresentationAndSigns) {
  const SecureEnclaveP256SigningKey made = enclave.makeP256SigningKey(signingOnly());
  const SecureEnclaveP256SigningKey rebuilt = enclave.p256SigningKey(made.dataRepresentation());

  EXPECT_EQ(rebuilt.publicKey(), made.publicKey());
  EXPECT_EQ(rebuilt.accessControl(), signingOnly());
  const auto signature = rebuilt.signature(bytesOf("payload"));
  EXPECT_TRUE(
      testing::es256Verifies(made.publicKey().x963Representation(), signature, bytesOf("payload")));
  // Signing-only keys never ask the person.
  EXPECT_TRUE(device.verifier->prompts().empty());
}

TEST_F(SecureEnclaveTest, AKeyOfAnotherDeviceDoesNotRebuild) {
  const Bytes blob = enclave.makeP256SigningKey(signingOnly()).dataRepresentation();
  device.masterKey->becomeAnotherDevice(0x22);
  EXPECT_EQ(cryptoFailure([&] { enclave.p256SigningKey(blob); }),
            CryptoKitErrorCase::authenticationFailure);
  // Back on the device that made it, it rebuilds again.
  device.masterKey->becomeAnotherDevice(0x11);
  EXPECT_NO_THROW(enclave.p256SigningKey(blob));
}

TEST_F(SecureEnclaveTest, WithoutAMasterKeyThereIsNoEnclave) {
  const Bytes blob = enclave.makeP256SigningKey(signingOnly()).dataRepresentation();
  EXPECT_TRUE(enclave.isAvailable());
  device.masterKey->refuse(true);
  EXPECT_FALSE(enclave.isAvailable());
  EXPECT_THROW(enclave.makeP256SigningKey(signingOnly()), MasterKeyKeeperError);
  EXPECT_THROW(enclave.p256SigningKey(blob), MasterKeyKeeperError);
}

TEST_F(SecureEnclaveTest, AChangedDataRepresentationDoesNotRebuild) {
  const Bytes blob = enclave.makeP256SigningKey(withPresence()).dataRepresentation();
  const struct {
    const char* part;
    std::size_t offset;
    std::uint8_t mask;
    CryptoKitErrorCase expected;
  } cases[] = {
      {"format", 0, 0x01, CryptoKitErrorCase::invalidParameter},
      // Another valid protection class, or the presence requirement taken
      // away: both are sealed in.
      {"protection", 1, 0x01, CryptoKitErrorCase::authenticationFailure},
      {"presence flag", 5, 0x01, CryptoKitErrorCase::authenticationFailure},
      {"unknown flag", 4, 0x01, CryptoKitErrorCase::invalidParameter},
      {"public key", 40, 0x80, CryptoKitErrorCase::authenticationFailure},
      {"nonce", 75, 0x01, CryptoKitErrorCase::authenticationFailure},
      {"sealed scalar", 100, 0x01, CryptoKitErrorCase::authenticationFailure},
      {"tag", blob.size() - 1, 0x01, CryptoKitErrorCase::authenticationFailure},
  };
  for (const auto& c : cases) {
    Bytes changed = blob;
    changed[c.offset] ^= c.mask;
    EXPECT_EQ(cryptoFailure([&] { enclave.p256SigningKey(changed); }), c.expected) << c.part;
  }

  Bytes shorter(blob.begin(), blob.end() - 1);
  Bytes longer = blob;
  longer.push_back(0);
  for (const Bytes& wrongLength : {Bytes{}, shorter, longer}) {
    EXPECT_EQ(cryptoFailure([&] { enclave.p256SigningKey(wrongLength); }),
              CryptoKitErrorCase::incorrectParameterSize);
  }
}

TEST_F(SecureEnclaveTest, AKeyThatAsksForPresenceSignsOnlyOnceThePersonConfirms) {
  const Bytes blob = enclave.makeP256SigningKey(withPresence()).dataRepresentation();
  const auto key = enclave.p256SigningKey(blob, VerificationPrompt{"Sign in with your passkey"});

  EXPECT_TRUE(testing::es256Verifies(key.publicKey().x963Representation(),
                                     key.signature(bytesOf("data")), bytesOf("data")));
  EXPECT_EQ(device.verifier->prompts(),
            std::vector<VerificationPrompt>{VerificationPrompt{"Sign in with your passkey"}});

  device.verifier->refuse(true);
  try {
    (void)key.signature(bytesOf("data"));
    ADD_FAILURE() << "signed without the person";
  } catch (const PlatformError& error) {
    EXPECT_EQ(error.errorObject()->domain, "com.apple.LocalAuthentication");
    EXPECT_EQ(error.errorObject()->code, -2);
  }
}

TEST(SecAccessControlTest, FlagsTheKeyUseNeedsAndFlagsThePlatformRefuses) {
  const struct {
    std::uint32_t flags;
    bool verifies;
  } known[] = {
      {flags::privateKeyUsage, false},
      {flags::devicePasscode, true},
      {flags::privateKeyUsage | flags::userPresence, true},
      {flags::privateKeyUsage | flags::biometryAny | flags::orConstraints | flags::devicePasscode,
       true},
      {flags::biometryCurrentSet, true},
  };
  for (const auto& c : known) {
    const auto control = SecAccessControl::create(KeychainAccessibility::afterFirstUnlock, c.flags);
    EXPECT_EQ(control.requiresUserVerification(), c.verifies) << c.flags;
  }

  for (const std::uint32_t refused :
       {1u << 2, 1u << 31, flags::biometryAny | flags::orConstraints | flags::andConstraints}) {
    try {
      (void)SecAccessControl::create(KeychainAccessibility::afterFirstUnlock, refused);
      ADD_FAILURE() << refused << " was accepted";
    } catch (const PlatformError& error) {
      EXPECT_EQ(error.errorObject()->code, -50);
    }
  }
}

}  // namespace
}  // namespace kavori
