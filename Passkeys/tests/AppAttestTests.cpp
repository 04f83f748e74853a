#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppFoundation/Base64URL.hpp"
#include "AppFoundation/FailureCase.hpp"
#include "FailureOf.hpp"
#include "Passkeys/AppAttestDeviceAttestation.hpp"
#include "Passkeys/AppAttestProviderError.hpp"
#include "Passkeys/DeviceCheckAppAttestProvider.hpp"
#include "Passkeys/DevicePasskeyMintingError.hpp"
#include "Passkeys/NoDeviceAttestation.hpp"
#include "passkey-crypto/DeviceAttestationBinding.hpp"
#include "platform/DCError.hpp"
#include "platform/NoAppAttestService.hpp"
#include "testing/Async.hpp"
#include "testing/ScriptedAppAttestProvider.hpp"

namespace kavori {
namespace {

using testing::failureOf;
using testing::ScriptedAppAttestProvider;
using Attestation = PasskeyRegistrationMaterial::AppAttestation;

const Bytes challenge = bytesOf("the server's challenge");
const Bytes coseKey(77, 0xA5);
const Bytes credentialId(32, 0x11);

Bytes bindingHash() {
  const auto digest = DeviceAttestationBinding::clientDataHash(challenge, coseKey, credentialId);
  return Bytes(digest.begin(), digest.end());
}

class AppAttestTest : public ::testing::Test {
 protected:
  std::optional<Attestation> attest(DeviceAttestation& attestation) {
    return testing::runAsync(io, attestation.attest(challenge, coseKey, credentialId));
  }

  asio::io_context io;
  std::shared_ptr<ScriptedAppAttestProvider> provider =
      std::make_shared<ScriptedAppAttestProvider>();
  AppAttestDeviceAttestation attestation{provider};
};

TEST_F(AppAttestTest, TheFirstFailureDecidesBetweenOneFreshKeyAndGivingUp) {
  enum class At { generateKey, attestKey };
  struct Row {
    const char* name;
    At at;
    std::exception_ptr error;
    // When the second round runs: how it fails, if it does.
    std::optional<At> secondAt = std::nullopt;
    std::exception_ptr secondError = nullptr;
    // What comes out: the reportable failure, or "" for the second key's
    // attestation.
    std::string thrown;
  };
  auto dc = [](std::int64_t code) { return std::make_exception_ptr(DCError(code)); };
  const std::vector<Row> rows = {
      {"invalid input at generation", At::generateKey, dc(DCError::invalidInput)},
      {"invalid key at generation", At::generateKey, dc(DCError::invalidKey)},
      {"invalid input at attestation", At::attestKey, dc(DCError::invalidInput)},
      {"invalid key at attestation", At::attestKey, dc(DCError::invalidKey)},
      {"unknown system failure",
       At::attestKey,
       dc(DCError::unknownSystemFailure),
       {},
       {},
       "DCError.0"},
      {"feature unsupported",
       At::generateKey,
       dc(DCError::featureUnsupported),
       {},
       {},
       "DCError.1"},
      {"server unavailable at attestation",
       At::attestKey,
       dc(DCError::serverUnavailable),
       {},
       {},
       "DCError.4"},
      {"server unavailable at generation",
       At::generateKey,
       dc(DCError::serverUnavailable),
       {},
       {},
       "DCError.4"},
      {"unsupported",
       At::generateKey,
       std::make_exception_ptr(AppAttestProviderError::unsupported()),
       {},
       {},
       "AppAttestProviderError.unsupported"},
      {"a transport failure",
       At::attestKey,
       std::make_exception_ptr(URLError(URLError::timedOut)),
       {},
       {},
       "NSURLErrorDomain.-1001"},
      {"refused, then refused again", At::generateKey, dc(DCError::invalidInput), At::generateKey,
       dc(DCError::invalidInput), "DCError.2"},
      {"refused, then the server is down", At::attestKey, dc(DCError::invalidKey), At::attestKey,
       dc(DCError::serverUnavailable), "DCError.4"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto scripted = std::make_shared<ScriptedAppAttestProvider>();
    AppAttestDeviceAttestation subject(scripted);
    auto script = [&](At at, std::exception_ptr error) {
      if (at == At::generateKey) {
        scripted->keys.queueFailure(error);
      } else {
        scripted->keys.queueValue(
            ScriptedAppAttestProvider::defaultKeyId(scripted->keys.queued() + 1));
        scripted->attestations.queueFailure(error);
      }
    };
    script(row.at, row.error);
    if (row.secondAt) script(*row.secondAt, row.secondError);

    std::optional<Attestation> result;
    const std::string thrown = failureOf([&] { result = attest(subject); });
    EXPECT_EQ(thrown, row.thrown);

    const bool retried = row.thrown.empty() || row.secondAt.has_value();
    EXPECT_EQ(scripted->generatedKeys, retried ? 2 : 1);
    // Every attestation of every round is over the one binding hash.
    for (const auto& call : scripted->attestCalls) EXPECT_EQ(call.clientDataHash, bindingHash());
    if (row.thrown.empty()) {
      ASSERT_TRUE(result.has_value());
      Bytes secondKey;
      ASSERT_TRUE(base64Decode(ScriptedAppAttestProvider::defaultKeyId(2), secondKey));
      EXPECT_EQ(result->keyId, base64URLEncode(secondKey));
      EXPECT_EQ(
          result->attestationObject,
          base64URLEncode(bytesOf("attestation of " + ScriptedAppAttestProvider::defaultKeyId(2))));
    }
  }
}

TEST_F(AppAttestTest, AnAttestationOfTheFirstKeyIsOverTheBindingOfItsArguments) {
  const auto result = attest(attestation);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(provider->generatedKeys, 1);
  ASSERT_EQ(provider->attestCalls.size(), 1u);
  EXPECT_EQ(provider->attestCalls[0].keyId, ScriptedAppAttestProvider::defaultKeyId(1));
  EXPECT_EQ(provider->attestCalls[0].clientDataHash, bindingHash());
}

TEST_F(AppAttestTest, TheKeyIdentifierIsReEncodedAsBase64URLOrRefusedWhenItIsNotBase64) {
  struct Row {
    const char* keyId;
    std::optional<std::string> expected;  // nothing: malformedAppleKeyId
  };
  const std::vector<Row> rows = {
      // Padding goes; "+" and "/" become "-" and "_".
      {"+/+/Pg==", "-_-_Pg"},
      {"YWJj", "YWJj"},
      {"YQ==", "YQ"},
      // Standard base64 only, and strictly so.
      {"-_-_Pg", std::nullopt},
      {"YWJ", std::nullopt},
      {"YWJj\n", std::nullopt},
      {"not base64!", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.keyId);
    provider->keys.queueValue(row.keyId);
    if (row.expected) {
      const auto result = attest(attestation);
      ASSERT_TRUE(result.has_value());
      EXPECT_EQ(result->keyId, *row.expected);
    } else {
      EXPECT_EQ(failureOf([&] { attest(attestation); }),
                "DevicePasskeyMintingError.malformedAppleKeyId");
    }
  }
}

TEST_F(AppAttestTest, NoDeviceAttestationAttestsNothing) {
  NoDeviceAttestation none;
  EXPECT_EQ(attest(none), std::nullopt);
}

// Counts what reaches the system service behind the provider.
class CountingAppAttestService final : public AppAttestService {
 public:
  bool isSupported() const override { return true; }
  asio::awaitable<std::string> generateKey() override {
    ++calls;
    co_return "YWJj";
  }
  asio::awaitable<Bytes> attestKey(std::string, Bytes) override {
    ++calls;
    co_return bytesOf("object");
  }
  int calls = 0;
};

TEST_F(AppAttestTest, TheSystemProviderAsksItsSupportAtEveryCallAndPassesTheServiceOn) {
  bool supported = false;
  auto service = std::make_shared<CountingAppAttestService>();
  auto system =
      std::make_shared<DeviceCheckAppAttestProvider>([&supported] { return supported; }, service);
  AppAttestDeviceAttestation overSystem(system);

  EXPECT_EQ(failureOf([&] { testing::runAsync(io, system->generateKey()); }),
            "AppAttestProviderError.unsupported");
  EXPECT_EQ(failureOf([&] { testing::runAsync(io, system->attestKey("YWJj", Bytes(32))); }),
            "AppAttestProviderError.unsupported");
  EXPECT_EQ(failureOf([&] { attest(overSystem); }), "AppAttestProviderError.unsupported");
  EXPECT_EQ(service->calls, 0);

  supported = true;
  const auto result = attest(overSystem);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->keyId, "YWJj");
  EXPECT_EQ(result->attestationObject, base64URLEncode(bytesOf("object")));
  EXPECT_EQ(service->calls, 2);
}

TEST_F(AppAttestTest, OnLinuxTheSystemServiceIsNeverSupportedAndNothingIsRetried) {
  auto service = std::make_shared<NoAppAttestService>();
  EXPECT_FALSE(service->isSupported());
  AppAttestDeviceAttestation overSystem(
      std::make_shared<DeviceCheckAppAttestProvider>([] { return true; }, service));
  // The service fails as the platform's does on a device without the
  // feature: not a refused key, so there is no second round.
  EXPECT_EQ(failureOf([&] { attest(overSystem); }), "DCError.1");
  EXPECT_EQ(failureOf([&] { testing::runAsync(io, service->attestKey("YWJj", Bytes(32))); }),
            "DCError.1");
}

}  // namespace
}  // namespace kavori
