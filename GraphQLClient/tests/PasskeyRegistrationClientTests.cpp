#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Answers.hpp"
#include "GraphQLClient/GraphQLClientError.hpp"
#include "GraphQLClient/GraphQLPasskeyRegistrationClient.hpp"
#include "GraphQLClient/GraphQLPersonalPasskeyClient.hpp"
#include "GraphQLFixture.hpp"
#include "Passkeys/PasskeyRegistrationError.hpp"

namespace kavori {
namespace {

using json = nlohmann::json;
using namespace answers;
using Method = GraphQLPasskeyRegistrationClient::AppleAttestationMethod;

json challengeAnswer(json challenge, json errors) {
  return payload("requestPasskeyChallenge", "RequestPasskeyChallengePayload",
                 {{"challenge", std::move(challenge)},
                  {"expiresAt", "2000-01-01T00:00:00Z"},
                  {"errors", std::move(errors)}});
}
json credentialAnswer(json credential, json errors) {
  return payload("createPasskeyCredential", "CreatePasskeyCredentialPayload",
                 {{"credential", std::move(credential)}, {"errors", std::move(errors)}});
}
json malformed(std::string field, std::string code = "TOO_LONG") {
  json entry = errorEntry("MalformedInputError", "bad input", std::move(code));
  entry["field"] = std::move(field);
  return entry;
}

PasskeyRegistrationMaterial material(bool attested) {
  PasskeyRegistrationMaterial m{"public-key", "credential-id", std::nullopt};
  if (attested) m.attestation = PasskeyRegistrationMaterial::AppAttestation{"key-id", "object"};
  return m;
}
CreatePasskeyCredentialRequest credentialRequest(bool attested) {
  return {"orbadge-1", "device-1", "acme.test", "challenge-1", material(attested)};
}

class PasskeyRegistrationClientTest : public GraphQLTest {
 protected:
  // What a call ends with: "" for success, else the failure's type, case
  // and payload.
  template <class Call>
  std::string outcome(Call call) {
    try {
      run(call());
      return "";
    } catch (const PasskeyRegistrationError& error) {
      std::string text = "PasskeyRegistrationError." +
                         std::string(PasskeyRegistrationError::caseName(error.kind()));
      if (error.kind() == PasskeyRegistrationErrorCase::refused) {
        text += "(" + error.type() + ", " + error.code().value_or("-") + ", " +
                error.field().value_or("-") + ")";
      }
      return text;
    } catch (const GraphQLClientError& error) {
      return "GraphQLClientError." + std::string(GraphQLClientError::caseName(error.kind()));
    } catch (const std::exception& error) {
      return errorTypeName(error);
    }
  }

  GraphQLPasskeyRegistrationClient client{recorded, Method::macApp};
  GraphQLPersonalPasskeyClient personal{recorded};
};

TEST_F(PasskeyRegistrationClientTest,
       AnAttestationTravelsUnderTheMethodsMemberAndIsLeftOutWithoutOne) {
  const json recorded = credentialAnswer(passkey("pk-1", "acme.test"), json::array());
  for (int i = 0; i < 3; ++i) recorder->enqueue(jsonAnswer(recorded));
  run(client.createPasskeyCredential(credentialRequest(false)));
  run(client.createPasskeyCredential(credentialRequest(true)));
  GraphQLPasskeyRegistrationClient iOS(this->recorded, Method::iOSApp);
  run(iOS.createPasskeyCredential(credentialRequest(true)));

  const auto sent = recorder->requests();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(variablesOf(sent[0]), json::parse(R"({"input":{"orbadgeId":"orbadge-1",
      "deviceId":"device-1","devicePublicKey":"public-key","credentialId":"credential-id",
      "challenge":"challenge-1","rpId":"acme.test"}})"));
  EXPECT_EQ(
      variablesOf(sent[1])["input"]["attestation"],
      json::parse(R"({"appleMacAppAttestation":{"keyId":"key-id","attestationObject":"object"}})"));
  EXPECT_EQ(
      variablesOf(sent[2])["input"]["attestation"],
      json::parse(R"({"appleAppAttestation":{"keyId":"key-id","attestationObject":"object"}})"));
}

TEST_F(PasskeyRegistrationClientTest, ReturnsTheChallengeAndThePasskeyAsTheServerSentThem) {
  recorder->enqueue(jsonAnswer(challengeAnswer("Y2hhbGxlbmdl", json::array())));
  EXPECT_EQ(run(client.requestPasskeyChallenge("device-1", "orbadge-1", "acme.test")),
            "Y2hhbGxlbmdl");
  EXPECT_EQ(variablesOf(recorder->requests().at(0)),
            json::parse(
                R"({"input":{"deviceId":"device-1","orbadgeId":"orbadge-1","rpId":"acme.test"}})"));

  recorder->enqueue(jsonAnswer(
      credentialAnswer(passkey("pk-9", "login.acme.test", "server-handle"), json::array())));
  EXPECT_EQ(run(client.createPasskeyCredential(credentialRequest(false))),
            Passkey("pk-9", "cred-login.acme.test", "login.acme.test", "server-handle"));
}

TEST_F(PasskeyRegistrationClientTest, TheFirstErrorEntryDecidesTheRefusal) {
  struct Row {
    std::string name;
    json answer;
    bool challenge;  // else a credential
    std::string outcome;
  };
  const std::vector<Row> rows = {
      {"expired, even with a code and other entries after it",
       credentialAnswer(
           nullptr, {errorEntry("ChallengeExpiredError", "late", "EXPIRED"), malformed("rpId")}),
       false, "PasskeyRegistrationError.challengeExpired"},
      {"malformed input first",
       credentialAnswer(nullptr, {malformed("rpId"), errorEntry("ChallengeExpiredError")}), false,
       "PasskeyRegistrationError.refused(MalformedInputError, TOO_LONG, rpId)"},
      {"an unverified device",
       credentialAnswer(nullptr,
                        {errorEntry("AttestationValidationError", "no", "UNVERIFIED_DEVICE")}),
       false, "PasskeyRegistrationError.refused(AttestationValidationError, UNVERIFIED_DEVICE, -)"},
      {"a credential and an error entry",
       credentialAnswer(passkey("pk", "acme.test"), {errorEntry("RelyingPartyError")}), false,
       "PasskeyRegistrationError.refused(RelyingPartyError, CODE, -)"},
      {"a type the schema does not hold, with a code",
       credentialAnswer(nullptr, {errorEntry("QuotaError", "m", "Q")}), false,
       "PasskeyRegistrationError.refused(QuotaError, -, -)"},
      {"the exact name only", credentialAnswer(nullptr, {errorEntry("challengeExpiredError")}),
       false, "PasskeyRegistrationError.refused(challengeExpiredError, -, -)"},
      {"no credential and no entries", credentialAnswer(nullptr, json::array()), false,
       "GraphQLClientError.missingData"},
      {"malformed input never names a field for a challenge",
       challengeAnswer(nullptr, {malformed("rpId")}), true,
       "PasskeyRegistrationError.refused(MalformedInputError, TOO_LONG, -)"},
      {"an empty list and no challenge", challengeAnswer(nullptr, json::array()), true,
       "GraphQLClientError.missingData"},
      {"errors null and no challenge", challengeAnswer(nullptr, nullptr), true,
       "GraphQLClientError.missingData"},
      {"expired first, others after",
       challengeAnswer("c",
                       {errorEntry("ChallengeExpiredError"), errorEntry("DeviceNotFoundError")}),
       true, "PasskeyRegistrationError.challengeExpired"},
  };
  for (const auto& row : rows) {
    recorder->enqueue(jsonAnswer(row.answer));
    if (row.challenge) {
      EXPECT_EQ(outcome([&] { return client.requestPasskeyChallenge("d", "o", "r"); }), row.outcome)
          << row.name;
    } else {
      EXPECT_EQ(outcome([&] { return client.createPasskeyCredential(credentialRequest(false)); }),
                row.outcome)
          << row.name;
    }
  }
}

TEST_F(PasskeyRegistrationClientTest, ThePersonalPasskeyIsRegisteredWithoutAnAttestation) {
  recorder->enqueue(jsonAnswer(
      payload("requestPersonalPasskeyChallenge", "RequestPersonalPasskeyChallengePayload",
              {{"challenge", "cGVyc29uYWw"}, {"expiresAt", nullptr}, {"errors", nullptr}})));
  EXPECT_EQ(run(personal.requestPersonalPasskeyChallenge("device-1")), "cGVyc29uYWw");

  recorder->enqueue(jsonAnswer(
      payload("registerPersonalPasskey", "RegisterPersonalPasskeyPayload",
              {{"personalPasskey",
                {{"__typename", "PersonalPasskey"}, {"credentialId", "cid"}, {"userHandle", "uh"}}},
               {"errors", json::array()}})));
  // Even a material that carries one sends none.
  const RegisterPersonalPasskeyRequest request{"device-1", "challenge-1", material(true)};
  EXPECT_EQ(run(personal.registerPersonalPasskey(request)),
            (RegisteredPersonalPasskey{"cid", "uh"}));

  const auto sent = recorder->requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(variablesOf(sent[0]), json::parse(R"({"input":{"deviceId":"device-1"}})"));
  EXPECT_EQ(variablesOf(sent[1]), json::parse(R"({"input":{"deviceId":"device-1",
      "devicePublicKey":"public-key","credentialId":"credential-id","challenge":"challenge-1"}})"));

  recorder->enqueue(jsonAnswer(
      payload("registerPersonalPasskey", "RegisterPersonalPasskeyPayload",
              {{"personalPasskey", nullptr}, {"errors", {malformed("credentialId", "BAD")}}})));
  EXPECT_EQ(outcome([&] { return personal.registerPersonalPasskey(request); }),
            "PasskeyRegistrationError.refused(MalformedInputError, BAD, credentialId)");
  recorder->enqueue(jsonAnswer(json::object(), 503));
  EXPECT_EQ(outcome([&] { return personal.requestPersonalPasskeyChallenge("device-1"); }),
            "GraphQLClientError.transport");
}

}  // namespace
}  // namespace kavori
