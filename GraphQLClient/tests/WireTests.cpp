#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Answers.hpp"
#include "GraphQLClient/GraphQLAppMetadataClient.hpp"
#include "GraphQLClient/GraphQLDeviceClient.hpp"
#include "GraphQLClient/GraphQLPasskeyRegistrationClient.hpp"
#include "GraphQLClient/GraphQLPersonClient.hpp"
#include "GraphQLClient/GraphQLPersonalPasskeyClient.hpp"
#include "GraphQLFixture.hpp"
#include "platform/SHA256.hpp"

namespace kavori {
namespace {

using json = nlohmann::json;
using namespace answers;
using testing::TestReply;

// Every operation the app sends, through its client and the real URL
// session, against the loopback server.
TEST_F(GraphQLTest, EveryOperationGoesOutAsAPostTheSchemaAcceptsWithItsBoundTokenAndProof) {
  host->languages = {"en-GB", "da-DK"};
  const auto reply = [this](const json& body) {
    server.enqueue(TestReply::json(200, body.dump()));
  };
  GraphQLDeviceClient devices(graphQL);
  GraphQLPasskeyRegistrationClient registration(
      graphQL, GraphQLPasskeyRegistrationClient::AppleAttestationMethod::macApp);
  GraphQLPersonalPasskeyClient personal(graphQL);
  GraphQLAppMetadataClient metadata(graphQL);
  GraphQLPersonClient people(graphQL, io.get_executor());

  reply(payload(
      "registerDevice", "RegisterDevicePayload",
      {{"device", {{"__typename", "Device"}, {"id", "dev-1"}}}, {"errors", json::array()}}));
  EXPECT_EQ(run(devices.registerDevice("install-1",
                                       DeviceMetadata{"1.0", std::nullopt, "x", "de_DE", "UTC"})),
            "dev-1");
  reply(payload("markDeviceSeen", "MarkDeviceSeenPayload", {{"errors", nullptr}}));
  run(devices.markSeen("dev-1", true));
  reply(payload("requestPasskeyChallenge", "RequestPasskeyChallengePayload",
                {{"challenge", "Y2g"}, {"expiresAt", nullptr}, {"errors", nullptr}}));
  EXPECT_EQ(run(registration.requestPasskeyChallenge("dev-1", "o-1", "acme.test")), "Y2g");
  reply(payload("createPasskeyCredential", "CreatePasskeyCredentialPayload",
                {{"credential", passkey("pk-1", "acme.test")}, {"errors", nullptr}}));
  run(registration.createPasskeyCredential(
      {"o-1",
       "dev-1",
       "acme.test",
       "Y2g",
       {"pub", "cid", PasskeyRegistrationMaterial::AppAttestation{"kid", "obj"}}}));
  reply(payload("requestPersonalPasskeyChallenge", "RequestPersonalPasskeyChallengePayload",
                {{"challenge", "cA"}, {"expiresAt", nullptr}, {"errors", nullptr}}));
  run(personal.requestPersonalPasskeyChallenge("dev-1"));
  reply(
      payload("registerPersonalPasskey", "RegisterPersonalPasskeyPayload",
              {{"personalPasskey",
                {{"__typename", "PersonalPasskey"}, {"credentialId", "cid"}, {"userHandle", "u"}}},
               {"errors", nullptr}}));
  run(personal.registerPersonalPasskey({"dev-1", "cA", {"pub", "cid", std::nullopt}}));
  reply({{"data",
          {{"appMetadata",
            {{"__typename", "AppMetadata"},
             {"links",
              {{"__typename", "AppMetadataLinks"},
               {"termsOfUse", nullptr},
               {"privacyPolicy", nullptr}}}}}}}});
  run(metadata.publishedPageOverrides());
  reply(me("p-1", {orbadge("o-1")}));
  reply(
      devicePasskeys("p-1", {listedOrbadge("o-1", {passkey("pk-1", "acme.test")}, {"acme.test"})}));
  run(people.personAndListing("dev-1"));

  const auto received = server.received();
  ASSERT_EQ(received.size(), 9u);
  std::vector<std::string> bodies;
  std::vector<std::string> names;
  const std::string endpoint = server.url("/api/graphql/").absoluteString();
  const auto digest = sha256(bytesOf("access-1"));
  const std::string ath = base64URLEncode(ByteView(digest.data(), digest.size()));
  for (const auto& request : received) {
    bodies.push_back(request.body);
    names.push_back(json::parse(request.body)["operationName"]);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/graphql/");
    std::vector<std::string> ours;
    for (const auto& [name, value] : request.headers) {
      if (name == "Authorization" || name == "DPoP" || name == "Accept-Language")
        ours.push_back(name);
    }
    EXPECT_EQ(ours, (std::vector<std::string>{"Authorization", "DPoP", "Accept-Language"}));
    EXPECT_EQ(request.header("Authorization"), "DPoP access-1");
    EXPECT_EQ(request.header("Accept-Language"), "en-GB, da-DK;q=0.9");
    const auto claims = jwtPart(*request.header("DPoP"), 1);
    EXPECT_EQ(claims["htu"], endpoint);
    EXPECT_EQ(claims["htm"], "POST");
    EXPECT_EQ(claims["ath"], ath);
  }
  EXPECT_EQ(names, (std::vector<std::string>{
                       "RegisterDevice", "MarkDeviceSeen", "RequestPasskeyChallenge",
                       "CreatePasskeyCredential", "RequestPersonalPasskeyChallenge",
                       "RegisterPersonalPasskey", "AppMetadata", "Me", "DevicePasskeys"}));
  EXPECT_EQ(schemaErrors(bodies), "");

  // The validator does tell: a body whose variables break the schema.
  json broken = json::parse(bodies[1]);
  broken["variables"]["input"]["deviceId"] = nullptr;
  EXPECT_NE(schemaErrors({broken.dump()}), "");
}

}  // namespace
}  // namespace kavori
