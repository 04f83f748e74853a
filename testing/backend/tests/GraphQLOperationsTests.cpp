#include <gtest/gtest.h>

#include <functional>

#include "BackendFixture.hpp"
#include "GraphQLClient/GraphQLAppMetadataClient.hpp"
#include "GraphQLClient/GraphQLClientError.hpp"
#include "GraphQLClient/GraphQLDeviceClient.hpp"
#include "GraphQLClient/GraphQLPasskeyRegistrationClient.hpp"
#include "GraphQLClient/GraphQLPersonClient.hpp"
#include "GraphQLClient/GraphQLPersonalPasskeyClient.hpp"
#include "Passkeys/PasskeyRegistrationError.hpp"
#include "device/MarkDeviceSeenError.hpp"

namespace kavori {
namespace {

// Every value of a stream, to its end (rethrowing its error).
template <class T>
asio::awaitable<std::vector<T>> everything(AsyncStream<T> stream) {
  std::vector<T> values;
  for (;;) {
    std::optional<T> value = co_await stream.next();
    if (!value) break;
    values.push_back(std::move(*value));
  }
  co_return values;
}

// "Type.case" of what `call` throws, "" when it throws nothing.
std::string failureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& error) {
    const auto which = error.errorCase();
    return error.typeName() + (which ? "." + which->name : "");
  } catch (const std::exception& error) {
    return errorTypeName(error);
  }
  return "";
}

// The nine operations of the app through the facade, with a real session
// held by the session manager, against the local back end.
class GraphQLOperationsTest : public BackendTest {
 protected:
  KavoriGraphQL graphQL = signedInFacade();
  GraphQLDeviceClient devices{graphQL};
  GraphQLPersonClient persons{graphQL, io.get_executor()};
  GraphQLPasskeyRegistrationClient passkeys{
      graphQL, GraphQLPasskeyRegistrationClient::AppleAttestationMethod::macApp};
  GraphQLPersonalPasskeyClient personal{graphQL};
  GraphQLAppMetadataClient metadata{graphQL};

  std::string registeredDevice() {
    return run(devices.registerDevice(installId, DeviceMetadata{"1.0", "15.4", "arm64", "en_US",
                                                                "Europe/Berlin"}));
  }
  Passkey registeredPasskey(const std::string& deviceId, const std::string& orbadgeId,
                            const std::string& rpId) {
    const std::string challenge = run(passkeys.requestPasskeyChallenge(deviceId, orbadgeId, rpId));
    return run(passkeys.createPasskeyCredential(
        CreatePasskeyCredentialRequest{orbadgeId, deviceId, rpId, challenge, newDeviceKey()}));
  }
};

TEST_F(GraphQLOperationsTest, EachOperationIsAnsweredFromTheServersState) {
  // AppMetadata
  const PublishedPageOverrides links = run(metadata.publishedPageOverrides());
  ASSERT_TRUE(links.termsOfUse());
  EXPECT_EQ(links.termsOfUse()->absoluteString(), "https://kavori.example/terms");
  EXPECT_EQ(links.privacyPolicy()->absoluteString(), "https://kavori.example/privacy");

  // Me
  const auto people = run(everything(persons.me()));
  ASSERT_EQ(people.size(), 1u);
  EXPECT_EQ(people[0].fullName(), "Ada Lovelace");
  ASSERT_EQ(people[0].orbadges().size(), 2u);
  EXPECT_EQ(people[0].orbadges()[0].organization().name(), "Northwind Traders");
  EXPECT_EQ(people[0].attributes().size(), 2u);

  // RegisterDevice, MarkDeviceSeen
  const std::string deviceId = registeredDevice();
  EXPECT_FALSE(deviceId.empty());
  EXPECT_NO_THROW(run(devices.markSeen(deviceId, std::nullopt)));

  // RequestPersonalPasskeyChallenge, RegisterPersonalPasskey
  const auto material = newDeviceKey();
  const std::string challenge = run(personal.requestPersonalPasskeyChallenge(deviceId));
  const auto own = run(personal.registerPersonalPasskey({deviceId, challenge, material}));
  EXPECT_EQ(own.credentialId, material.credentialId);

  // RequestPasskeyChallenge, CreatePasskeyCredential
  const Passkey passkey = registeredPasskey(deviceId, "orbadge-contoso", "contoso.example");
  EXPECT_EQ(passkey.rpId(), "contoso.example");
  EXPECT_EQ(passkey.userHandle(), "lwVseUuX7OpjVffdBul0Dw");

  // DevicePasskeys, on its own and paired with Me
  const auto listings = run(everything(persons.devicePasskeys(deviceId)));
  ASSERT_EQ(listings.size(), 1u);
  const PasskeySlot slot("orbadge-contoso", "contoso.example");
  ASSERT_EQ(listings[0].passkeys().count(slot), 1u);
  EXPECT_EQ(listings[0].passkeys().at(slot), passkey);
  EXPECT_EQ(listings[0].wanted().size(), 3u);
  const PersonAndListing both = run(persons.personAndListing(deviceId));
  EXPECT_EQ(both.person, people[0]);
  EXPECT_EQ(both.listing, listings[0]);
}

TEST_F(GraphQLOperationsTest, TheServersRefusalsReachTheClientsAsTheirErrors) {
  const std::string deviceId = registeredDevice();
  // A challenge past its time, then one used twice.
  const std::string late = run(passkeys.requestPasskeyChallenge(deviceId, "orbadge-contoso",
                                                                "contoso.example"));
  backend.expireChallenges();
  EXPECT_EQ(failureOf([&] {
              run(passkeys.createPasskeyCredential(
                  {"orbadge-contoso", deviceId, "contoso.example", late, newDeviceKey()}));
            }),
            "PasskeyRegistrationError.challengeExpired");
  // An Orbadge that is not the person's, a relying party that is not the
  // Orbadge's.
  EXPECT_EQ(failureOf([&] { run(passkeys.requestPasskeyChallenge(deviceId, "orbadge-x", "contoso.example")); }),
            "PasskeyRegistrationError.refused");
  try {
    run(passkeys.requestPasskeyChallenge(deviceId, "orbadge-contoso", "northwind.example"));
    ADD_FAILURE() << "not refused";
  } catch (const PasskeyRegistrationError& error) {
    EXPECT_EQ(error.type(), "RelyingPartyError");
  }
  // A key one byte short names its field.
  auto shortKey = newDeviceKey();
  Bytes cose;
  ASSERT_TRUE(base64URLDecodeText(shortKey.devicePublicKey, cose));
  cose.pop_back();
  shortKey.devicePublicKey = base64URLEncode(cose);
  const std::string challenge = run(passkeys.requestPasskeyChallenge(deviceId, "orbadge-contoso",
                                                                     "contoso.example"));
  try {
    run(passkeys.createPasskeyCredential(
        {"orbadge-contoso", deviceId, "contoso.example", challenge, shortKey}));
    ADD_FAILURE() << "not refused";
  } catch (const PasskeyRegistrationError& error) {
    EXPECT_EQ(error.type(), "MalformedInputError");
    EXPECT_EQ(error.field(), "devicePublicKey");
  }

  // A device the server has forgotten.
  EXPECT_EQ(backend.forgetDevice(deviceId), 1);
  EXPECT_EQ(failureOf([&] { run(devices.markSeen(deviceId, std::nullopt)); }),
            "MarkDeviceSeenError.deviceNotFound");
}

TEST_F(GraphQLOperationsTest, ARefusedTokenIsRefreshedOnceAndARevokedGrantEndsTheSession) {
  // Expired on the server before its time: the 401's challenge sends the
  // client to one forced refresh, and the request goes through.
  EXPECT_GE(backend.expireAccessTokens(), 1);
  EXPECT_NO_THROW(run(everything(persons.me())));

  // Revoked: the forced refresh is rejected, and the session with it.
  EXPECT_EQ(backend.revokeGrants(), 1);
  EXPECT_EQ(failureOf([&] { run(devices.registerDevice(installId, {})); }),
            "GraphQLClientError.unauthenticated");
  EXPECT_EQ(run(sessionManager->currentSession()), std::nullopt);
}

}  // namespace
}  // namespace kavori
