/*
 * Checks the minting of a passkey: an id is drawn from the random source, a device key is created
 * under it, and, unless the minter is unattested, an attestation is made that binds the id, the
 * key and the challenge. Two tests run over the keychain-backed store to check sizes and what
 * stays behind; the others use an in-memory store whose lists of created and deleted ids show how
 * far a mint got. A failure at one step keeps the later steps from starting, and a failure after
 * the key was created also leads to its deletion.
 */
#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <memory>
#include <string>

#include "AppFoundation/Base64URL.hpp"
#include "AppFoundation/FailureCase.hpp"
#include "DeviceKeyFixture.hpp"
#include "FailureOf.hpp"
#include "Passkeys/AppAttestProviderError.hpp"
#include "Passkeys/DevicePasskeyMinter.hpp"
#include "Passkeys/DevicePasskeyMintingError.hpp"
#include "keychain/SecureStoreError.hpp"
#include "passkey-crypto/DeviceAttestationBinding.hpp"
#include "platform/DCError.hpp"
#include "testing/Async.hpp"
#include "testing/CaptureLogSink.hpp"
#include "testing/FixedRandom.hpp"
#include "testing/InMemoryDeviceKeyStore.hpp"
#include "testing/ScriptedAppAttestProvider.hpp"

namespace kavori {
namespace {

using testing::failureOf;
using testing::InMemoryDeviceKeyStore;
using testing::ScriptedAppAttestProvider;

const Bytes challenge = bytesOf("registration challenge");

// A random source whose generator has failed.
class BrokenRandom final : public RandomSource {
 public:
  // The status set here is expected to turn up again in the minting error.
  Bytes bytes(std::size_t) override { throw RandomGenerationError(-1234); }
  UUID uuid() override { throw RandomGenerationError(-1234); }
};

// The minter over the real key store: a keychain database and the Secure
// Enclave of sealed keys.
class DevicePasskeyMinterOnTheKeychainTest : public testing::DeviceKeyFixture {};

TEST_F(DevicePasskeyMinterOnTheKeychainTest,
       AMintedPasskeyHasA43CharacterIdAndA103CharacterKeyAttestedToThem) {
  auto store = std::make_shared<SecureEnclaveDeviceKeyStore>(makeStore());
  auto appAttest = std::make_shared<ScriptedAppAttestProvider>();
  const DevicePasskeyMinter minter(store, appAttest, std::make_shared<SystemRandom>());

  const auto first = run(minter.mint(challenge));
  const auto second = run(minter.mint(challenge));

  for (const auto* material : {&first, &second}) {
    // Base64url without padding carries 6 bits a character: 32 bytes are 256 bits and need 43
    // characters, and 77 bytes are 616 bits and need 103.
    EXPECT_EQ(material->credentialId.size(), 43u);
    EXPECT_EQ(material->devicePublicKey.size(), 103u);
    EXPECT_TRUE(run(store->hasKey(material->credentialId)));
    const auto idBytes = base64URLDecode(material->credentialId);
    const auto cose = base64URLDecode(material->devicePublicKey);
    ASSERT_TRUE(idBytes && cose);
    EXPECT_EQ(idBytes->size(), 32u);
    // The 77 bytes are a fixed start of 10, a 32-byte half of the key, 3 bytes between, and the
    // other 32-byte half. ASSERT stops here on another size, before the first ten bytes are copied
    // out.
    ASSERT_EQ(cose->size(), 77u);
    EXPECT_EQ(Bytes(cose->begin(), cose->begin() + 10),
              (Bytes{0xA5, 0x01, 0x02, 0x03, 0x26, 0x20, 0x01, 0x21, 0x58, 0x20}));
    ASSERT_TRUE(material->attestation.has_value());
  }
  // Same challenge, another passkey: another id and another key.
  EXPECT_NE(first.credentialId, second.credentialId);
  EXPECT_NE(first.devicePublicKey, second.devicePublicKey);

  // Each attestation binds the challenge bytes, the COSE bytes and the raw id
  // bytes of its own passkey.
  ASSERT_EQ(appAttest->attestCalls.size(), 2u);
  const auto digest = DeviceAttestationBinding::clientDataHash(
      challenge, *base64URLDecode(second.devicePublicKey), *base64URLDecode(second.credentialId));
  EXPECT_EQ(appAttest->attestCalls[1].clientDataHash, Bytes(digest.begin(), digest.end()));
  // The provider's second key, so the second mint did not reuse the one from the first.
  EXPECT_EQ(second.attestation->keyId, base64URLEncode(bytesOf("app-attest-key-2")));
}

TEST_F(DevicePasskeyMinterOnTheKeychainTest, AFailedAttestationLeavesNoKeyItemBehind) {
  auto store = std::make_shared<SecureEnclaveDeviceKeyStore>(makeStore());
  auto appAttest = std::make_shared<ScriptedAppAttestProvider>();
  // Queued for the attest step, which comes after the device key was created, so there is a key
  // item to clean up.
  appAttest->attestations.queueFailure(DCError(DCError::serverUnavailable));
  auto random = std::make_shared<testing::FixedRandom>(7);
  const DevicePasskeyMinter minter(store, appAttest, random);

  EXPECT_EQ(failureOf([&] { run(minter.mint(challenge)); }), "DCError.4");
  // The id the failed mint drew: the random source's first 32 bytes.
  const std::string id = base64URLEncode(testing::FixedRandom(7).bytes(32));
  EXPECT_FALSE(run(store->hasKey(id)));
}

class DevicePasskeyMinterTest : public ::testing::Test {
 protected:
  template <class T>
  T run(asio::awaitable<T> awaitable) {
    return testing::runAsync(io, std::move(awaitable));
  }

  asio::io_context io;
  std::shared_ptr<InMemoryDeviceKeyStore> keys = std::make_shared<InMemoryDeviceKeyStore>();
  std::shared_ptr<ScriptedAppAttestProvider> appAttest =
      std::make_shared<ScriptedAppAttestProvider>();
};

TEST_F(DevicePasskeyMinterTest, TheCredentialIdComesFromThePlatformsRandomSource) {
  const DevicePasskeyMinter minter =
      DevicePasskeyMinter::unattested(keys, std::make_shared<testing::FixedRandom>(1));
  const auto material = run(minter.mint(challenge));
  EXPECT_EQ(material.credentialId, base64URLEncode(testing::FixedRandom(1).bytes(32)));
  // Exactly one key was created, and under the id that was handed back.
  EXPECT_EQ(keys->created, std::vector<std::string>{material.credentialId});
}

TEST_F(DevicePasskeyMinterTest, AnUnattestedMinterNeverAsksAppAttest) {
  const DevicePasskeyMinter minter =
      DevicePasskeyMinter::unattested(keys, std::make_shared<SystemRandom>());
  const auto material = run(minter.mint(challenge));
  EXPECT_FALSE(material.attestation.has_value());
  EXPECT_TRUE(keys->holds(material.credentialId));
  EXPECT_EQ(material.devicePublicKey.size(), 103u);
}

TEST_F(DevicePasskeyMinterTest, ARandomGeneratorFailureCarriesItsStatusAndMakesNothing) {
  const DevicePasskeyMinter minter(keys, appAttest, std::make_shared<BrokenRandom>());
  try {
    run(minter.mint(challenge));
    FAIL() << "minted without random bytes";
  } catch (const DevicePasskeyMintingError& error) {
    // The random source's own error type does not come out: it is turned into a minting error that
    // keeps the status.
    EXPECT_EQ(error, DevicePasskeyMintingError::randomGenerationFailed(-1234));
    EXPECT_EQ(FailureCase(error).name(), "DevicePasskeyMintingError.randomGenerationFailed");
  }
  EXPECT_TRUE(keys->created.empty());
  EXPECT_EQ(appAttest->generatedKeys, 0);
}

TEST_F(DevicePasskeyMinterTest, AKeyThatCannotBeMadeIsTheStoresFailureAndNothingIsDeleted) {
  keys->createFailure = std::make_exception_ptr(SecureStoreError::underlying(-34018));
  const DevicePasskeyMinter minter(keys, appAttest, std::make_shared<SystemRandom>());
  EXPECT_EQ(failureOf([&] { run(minter.mint(challenge)); }), "SecureStoreError.underlying");
  // Deletion is only for a key that was created. Here creation itself failed, so there is nothing
  // to take back, and App Attest was not asked either.
  EXPECT_TRUE(keys->deleted.empty());
  EXPECT_EQ(appAttest->generatedKeys, 0);
}

TEST_F(DevicePasskeyMinterTest,
       WhenTheAttestationAndTheDeletionFailTheAttestationsErrorIsSeenAndTheDeletionLogged) {
  testing::ScopedLogCapture capture;
  // Fails the making of the App Attest key, when the device key already exists and has to be
  // discarded.
  appAttest->keys.queueFailure(AppAttestProviderError::unsupported());
  keys->deleteFailure = std::make_exception_ptr(SecureStoreError::underlying(-25291));
  const DevicePasskeyMinter minter(keys, appAttest, std::make_shared<SystemRandom>());

  EXPECT_EQ(failureOf([&] { run(minter.mint(challenge)); }), "AppAttestProviderError.unsupported");
  // Checked first, because two empty lists would also compare equal in the next line.
  ASSERT_EQ(keys->created.size(), 1u);
  EXPECT_EQ(keys->deleted, keys->created);

  const auto lines = capture.sink().records("device-key-store");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, LogLevel::error);
  // The caller sees only the attestation's error. The failed deletion is left to the log, which
  // names the type of the error.
  EXPECT_EQ(lines[0].redacted(), "discarding a key failed: SecureStoreError");
}

}  // namespace
}  // namespace kavori
