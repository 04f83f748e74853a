#include <gtest/gtest.h>

#include <algorithm>

#include "DeviceKeyFixture.hpp"
#include "Passkeys/DeviceKeySignerResolverError.hpp"
#include "Passkeys/SecureEnclaveAccessControl.hpp"
#include "Passkeys/SecureEnclaveDeviceKeyError.hpp"
#include "keychain/SecureStoreError.hpp"
#include "platform/CryptoKitError.hpp"
#include "platform/KeychainSeal.hpp"
#include "platform/LocalAuthentication.hpp"
#include "platform/SimulatedDevice.hpp"
#include "testing/CaptureLogSink.hpp"

namespace kavori {
namespace {

namespace flags = SecAccessControlFlags;
using testing::derSignatureVerifies;

const std::string credentialA = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8";
const std::string credentialB = "ICEiIyQlJicoKSorLC0uLzAxMjM0NTY3ODk6Ozw9Pj8";

template <class E, class Operation>
std::optional<E> failureOf(Operation operation) {
  try {
    operation();
  } catch (const E& error) {
    return error;
  } catch (const std::exception& other) {
    ADD_FAILURE() << "another failure: " << errorTypeName(other) << " " << other.what();
    return std::nullopt;
  }
  ADD_FAILURE() << "no failure";
  return std::nullopt;
}

std::optional<std::int64_t> laCodeOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Error& e) {
    if (const auto object = e.errorObject(); object && object->domain == LAError::domain)
      return object->code;
  } catch (...) {
  }
  return std::nullopt;
}

class SecureEnclaveDeviceKeyStoreTest : public testing::DeviceKeyFixture {
 protected:
  std::optional<Bytes> storedBlob(const std::string& credentialId,
                                  std::optional<std::string> group = testing::accessGroup) {
    KeychainQuery query;
    query.service = "org.kavori.passkey.se-key";
    query.accessGroup = std::move(group);
    query.account = credentialId;
    std::optional<Bytes> data;
    if (keychain->copyMatching(query, &data) != errSecSuccess) return std::nullopt;
    return data;
  }
  void storeBlob(const std::string& credentialId, Bytes blob) {
    KeychainItem item;
    item.service = "org.kavori.passkey.se-key";
    item.accessGroup = testing::accessGroup;
    item.account = credentialId;
    item.data = std::move(blob);
    ASSERT_EQ(keychain->add(item), errSecSuccess);
  }
  Bytes sign(SecureEnclaveDeviceKeyStore& store, const std::string& id, const Bytes& data) {
    auto signer = run(store.signer(id));
    return run(signer->sign(data, "login.example.com"));
  }
  std::exception_ptr signingFailure(SecureEnclaveDeviceKeyStore& store, const std::string& id) {
    auto signer = run(store.signer(id));
    const Bytes data = bytesOf("data");
    try {
      (void)run(signer->sign(data, "login.example.com"));
    } catch (...) {
      return std::current_exception();
    }
    ADD_FAILURE() << "signed";
    return testing::noRefusal();
  }
};

TEST_F(SecureEnclaveDeviceKeyStoreTest, ACreatedKeyIsKeptUnderItsCredentialIdAndSigns) {
  auto store = makeStore();
  const Bytes cose = run(store.createKey(credentialA));
  ASSERT_EQ(cose.size(), 77u);
  EXPECT_EQ(hexEncode(ByteView(cose).first(10)), "a5010203262001215820");
  EXPECT_EQ(hexEncode(ByteView(cose).subspan(42, 3)), "225820");

  // One item: service, shared group, account = the credential id; its value
  // the enclave's blob of that very key, made with the key's access control.
  const auto blob = storedBlob(credentialA);
  ASSERT_TRUE(blob);
  const auto key = device.enclave->p256SigningKey(*blob);
  EXPECT_EQ(key.accessControl().flags(), 0x40004018u);
  EXPECT_EQ(key.accessControl().protection(), KeychainAccessibility::whenPasscodeSetThisDeviceOnly);
  EXPECT_TRUE(std::ranges::equal(ByteView(cose).subspan(10, 32), key.publicKey().x()));
  EXPECT_FALSE(storedBlob(credentialA, "another.group"));
  // Creating asks nobody.
  EXPECT_TRUE(person->requests().empty());

  EXPECT_TRUE(run(store.hasKey(credentialA)));
  EXPECT_FALSE(run(store.hasKey(credentialB)));
  auto signer = run(store.signer(credentialA));
  EXPECT_EQ(signer->exportCOSEPublicKey(), cose);
  const Bytes data(69, 0x5A);
  const Bytes signature = run(signer->sign(data, "login.example.com"));
  EXPECT_EQ(signature[0], 0x30);
  EXPECT_TRUE(derSignatureVerifies(cose, signature, data));
}

TEST_F(SecureEnclaveDeviceKeyStoreTest, EverySignatureIsConfirmedFirstAsTheComputerConfirms) {
  auto store = makeStore();
  const Bytes cose = run(store.createKey(credentialA));

  // Biometry or the password: the key's own access control, "sign".
  (void)sign(store, credentialA, bytesOf("one"));
  // The password alone: the passcode-only control.
  confirmation = DeviceConfirmation::passcodeOnly;
  const Bytes signature = sign(store, credentialA, bytesOf("two"));
  EXPECT_TRUE(derSignatureVerifies(cose, signature, bytesOf("two")));

  const auto requests = person->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].accessControl.flags(), 0x40004018u);
  EXPECT_EQ(requests[1].accessControl.flags(), flags::devicePasscode);
  for (const auto& request : requests) {
    EXPECT_EQ(request.accessControl.protection(),
              KeychainAccessibility::whenPasscodeSetThisDeviceOnly);
    EXPECT_EQ(request.prompt, (VerificationPrompt{testing::signingReason, "login.example.com"}));
  }
  EXPECT_EQ(confirmationsAsked, 2);
  // The enclave did not ask a second time.
  EXPECT_TRUE(device.verifier->prompts().empty());
  // Handing out a signer asks nobody.
  (void)run(store.signer(credentialA));
  EXPECT_EQ(person->requests().size(), 2u);
}

TEST_F(SecureEnclaveDeviceKeyStoreTest, ARefusedConfirmationSignsNothingAndKeepsItsError) {
  auto store = makeStore();
  (void)run(store.createKey(credentialA));
  for (const std::int64_t code :
       {LAError::authenticationFailed, LAError::userCancel, LAError::systemCancel,
        LAError::appCancel, LAError::passcodeNotSet}) {
    SCOPED_TRACE(code);
    person->answer(code);
    EXPECT_EQ(laCodeOf(signingFailure(store, credentialA)), code);
  }
}

TEST_F(SecureEnclaveDeviceKeyStoreTest, TheSimulatedDeviceAnswersTheConfirmation) {
  const auto file = temp.path() / "simulated-device.json";
  auto simulated = std::make_shared<SimulatedUserVerifier>(file);
  auto confirm = []() -> asio::awaitable<DeviceConfirmation> {
    co_return DeviceConfirmation::biometricOrPasscode;
  };
  SecureEnclaveDeviceKeyStore store(testing::accessGroup, testing::signingReason, confirm,
                                    KeychainItemAPI::over(keychain),
                                    DeviceKeyPlatform{device.enclave, simulated, &workers});
  const Bytes cose = run(store.createKey(credentialA));

  SimulatedDevice computer;
  computer.passcode = true;
  computer.write(file);
  const Bytes data = bytesOf("data");
  EXPECT_TRUE(derSignatureVerifies(cose, sign(store, credentialA, data), data));

  computer.verification = SimulatedDevice::Verification::userCancel;
  computer.write(file);
  EXPECT_EQ(laCodeOf(signingFailure(store, credentialA)), LAError::userCancel);
  // Without a password the key cannot be used at all.
  SimulatedDevice{}.write(file);
  EXPECT_EQ(laCodeOf(signingFailure(store, credentialA)), LAError::passcodeNotSet);
}

TEST_F(SecureEnclaveDeviceKeyStoreTest, ASecondKeyForAnIdReplacesTheFirst) {
  auto store = makeStore();
  const Bytes first = run(store.createKey(credentialA));
  const Bytes second = run(store.createKey(credentialA));
  EXPECT_NE(first, second);
  const Bytes data = bytesOf("data");
  const Bytes signature = sign(store, credentialA, data);
  EXPECT_TRUE(derSignatureVerifies(second, signature, data));
  EXPECT_FALSE(derSignatureVerifies(first, signature, data));

  KeychainQuery everyKey;
  everyKey.service = "org.kavori.passkey.se-key";
  EXPECT_EQ(keychain->remove(everyKey), errSecSuccess);
  EXPECT_EQ(keychain->remove(everyKey), errSecItemNotFound);  // there was one item
}

TEST_F(SecureEnclaveDeviceKeyStoreTest, WithoutAKeyItem) {
  auto store = makeStore();
  // No item is answered without the enclave, even on a computer without one.
  device.masterKey->refuse(true);
  EXPECT_FALSE(run(store.hasKey(credentialA)));
  EXPECT_EQ(failureOf<DeviceKeySignerResolverError>([&] { (void)run(store.signer(credentialA)); }),
            DeviceKeySignerResolverError::noKeyForCredential());
  EXPECT_NO_THROW(run(store.deleteKey(credentialA)));
  EXPECT_NO_THROW(run(store.deleteEveryKey()));
}

TEST_F(SecureEnclaveDeviceKeyStoreTest,
       WithoutASecureEnclaveNothingIsMadeOrSignedAndNobodyIsAsked) {
  auto store = makeStore();
  const Bytes cose = run(store.createKey(credentialA));
  auto signer = run(store.signer(credentialA));
  device.masterKey->refuse(true);

  const auto unavailable = SecureEnclaveDeviceKeyError::secureEnclaveUnavailable();
  EXPECT_EQ(failureOf<SecureEnclaveDeviceKeyError>([&] { (void)run(store.hasKey(credentialA)); }),
            unavailable);
  EXPECT_EQ(
      failureOf<SecureEnclaveDeviceKeyError>([&] { (void)run(store.createKey(credentialB)); }),
      unavailable);
  EXPECT_EQ(failureOf<SecureEnclaveDeviceKeyError>([&] { (void)signer->exportCOSEPublicKey(); }),
            unavailable);
  const Bytes data = bytesOf("data");
  EXPECT_EQ(failureOf<SecureEnclaveDeviceKeyError>(
                [&] { (void)run(signer->sign(data, "login.example.com")); }),
            unavailable);
  EXPECT_TRUE(person->requests().empty());
  EXPECT_EQ(confirmationsAsked, 0);
  EXPECT_FALSE(storedBlob(credentialB));
}

TEST_F(SecureEnclaveDeviceKeyStoreTest, ABlobThatIsNoKeyOfThisEnclave) {
  auto store = makeStore();
  storeBlob(credentialB, bytesOf("not a key"));
  EXPECT_EQ(failureOf<SecureEnclaveDeviceKeyError>([&] { (void)run(store.hasKey(credentialB)); }),
            SecureEnclaveDeviceKeyError::keyReconstructionFailed());
  // The signer is handed out; the enclave's own error comes with the use.
  auto signer = run(store.signer(credentialB));
  EXPECT_EQ(failureOf<CryptoKitError>([&] { (void)signer->exportCOSEPublicKey(); })->kind(),
            CryptoKitErrorCase::incorrectParameterSize);

  // A key sealed under another master key (moved to another device, or kept
  // past a lost key) does not rebuild and does not sign.
  (void)run(store.createKey(credentialA));
  device.masterKey->becomeAnotherDevice(0x22);
  EXPECT_EQ(failureOf<SecureEnclaveDeviceKeyError>([&] { (void)run(store.hasKey(credentialA)); }),
            SecureEnclaveDeviceKeyError::keyReconstructionFailed());
  auto moved = run(store.signer(credentialA));
  const Bytes data = bytesOf("data");
  EXPECT_EQ(
      failureOf<CryptoKitError>([&] { (void)run(moved->sign(data, "login.example.com")); })->kind(),
      CryptoKitErrorCase::authenticationFailure);
}

TEST_F(SecureEnclaveDeviceKeyStoreTest, NoPrivateKeyIsInTheClearInTheKeychainDatabaseOrItsLog) {
  auto store = makeStore();
  const Bytes cose = run(store.createKey(credentialA));
  (void)run(store.createKey(credentialB));
  (void)sign(store, credentialA, bytesOf("data"));

  // The private scalar, unsealed here from the blob with the test's master key
  // (the blob: a 71-byte header, then version, nonce, sealed scalar and tag),
  // and checked to be the key's.
  const Bytes blob = *storedBlob(credentialA);
  ASSERT_EQ(blob.size(), 71u + 61u);
  const ByteView head = ByteView(blob).first(71);
  Bytes associated = bytesOf("org.kavori.secure-enclave.p256-signing-key");
  associated.insert(associated.end(), head.begin(), head.end());
  const auto scalar =
      keychain_seal::open(device.masterKey->masterKey(), ByteView(blob).subspan(71), associated);
  ASSERT_TRUE(scalar);
  ASSERT_TRUE(
      std::ranges::equal(P256PrivateKey(*scalar).publicKey().x(), ByteView(cose).subspan(10, 32)));

  const auto database = Keychain::databasePath(keychainDirectory());
  bool sawLog = false;
  for (const auto& file : {database, std::filesystem::path(database.string() + "-wal"),
                           std::filesystem::path(database.string() + "-shm")}) {
    SCOPED_TRACE(file.filename().string());
    if (!std::filesystem::exists(file)) continue;
    if (file.string().ends_with("-wal")) sawLog = true;
    const Bytes contents = testing::fileBytes(file);
    EXPECT_TRUE(std::ranges::search(contents, *scalar).empty());
    // Not even the sealed blob is stored as it is: the keychain seals values.
    EXPECT_TRUE(std::ranges::search(contents, ByteView(blob).subspan(71 + 13, 32)).empty());
  }
  EXPECT_TRUE(sawLog);
}

TEST_F(SecureEnclaveDeviceKeyStoreTest, DeletingKeys) {
  auto store = makeStore();
  auto elsewhere = makeStore("another.group");
  (void)run(store.createKey(credentialA));
  (void)run(store.createKey(credentialB));
  (void)run(elsewhere.createKey(credentialA));
  KeychainItem other;
  other.service = "org.kavori.app";
  other.accessGroup = testing::accessGroup;
  other.account = "org.kavori.session";
  other.data = bytesOf("session");
  ASSERT_EQ(keychain->add(other), errSecSuccess);

  run(store.deleteKey(credentialA));
  EXPECT_FALSE(run(store.hasKey(credentialA)));
  EXPECT_TRUE(run(store.hasKey(credentialB)));
  run(store.deleteEveryKey());
  EXPECT_FALSE(run(store.hasKey(credentialB)));
  // Only the keys of the store's group and service go.
  EXPECT_TRUE(run(elsewhere.hasKey(credentialA)));
  KeychainQuery session;
  session.service = "org.kavori.app";
  session.account = "org.kavori.session";
  EXPECT_EQ(keychain->copyMatching(session, nullptr), errSecSuccess);
}

// A store whose deletions fail as the keychain would.
class RefusingKeyStore final : public DeviceKeyStore {
 public:
  asio::awaitable<bool> hasKey(std::string_view) override { co_return false; }
  asio::awaitable<Bytes> createKey(std::string_view) override { co_return Bytes{}; }
  asio::awaitable<std::unique_ptr<DeviceKeySigner>> signer(std::string_view) override {
    throw DeviceKeySignerResolverError::noKeyForCredential();
    co_return nullptr;
  }
  asio::awaitable<void> deleteKey(std::string_view) override {
    ++deletions;
    throw SecureStoreError::underlying(errSecInvalidKeychain);
    co_return;
  }
  asio::awaitable<void> deleteEveryKey() override { co_return; }
  int deletions = 0;
};

TEST(DeviceKeyStoreDiscard, AFailedDeletionIsLoggedByTypeAndSwallowed) {
  testing::ScopedLogCapture capture;
  asio::io_context io;
  RefusingKeyStore store;
  EXPECT_NO_THROW(testing::runAsync(io, store.discardKey("id")));
  EXPECT_EQ(store.deletions, 1);
  const auto records = capture.sink().records("device-key-store");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].subsystem, "org.kavori.app");
  EXPECT_EQ(records[0].level, LogLevel::error);
  EXPECT_EQ(records[0].redacted(), "discarding a key failed: SecureStoreError");
}

TEST_F(SecureEnclaveDeviceKeyStoreTest, DiscardingAKeyDeletesIt) {
  testing::ScopedLogCapture capture;
  auto store = makeStore();
  (void)run(store.createKey(credentialA));
  run(store.discardKey(credentialA));
  EXPECT_FALSE(run(store.hasKey(credentialA)));
  EXPECT_TRUE(capture.sink().records("device-key-store").empty());
}

TEST(SecureEnclaveAccessControl, BiometryOfTheCurrentSetOrThePassword) {
  const SecAccessControl control = SecureEnclaveAccessControl::biometryCurrentSetOrDevicePasscode();
  EXPECT_EQ(control.flags(), 0x40004018u);
  EXPECT_EQ(control.protection(), KeychainAccessibility::whenPasscodeSetThisDeviceOnly);
}

}  // namespace
}  // namespace kavori
