#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "graphql-schema/Execution.hpp"
#include "graphql-schema/PayloadErrors.hpp"
#include "graphql-schema/generated/GraphQLSchema.hpp"

namespace kavori::GraphQLSchema {
namespace {

using CreatePayload = CreatePasskeyCredentialMutation::Data::CreatePasskeyCredential;
using ChallengePayload = RequestPasskeyChallengeMutation::Data::RequestPasskeyChallenge;

std::string entry(const std::string& typeName, const std::string& extra = "") {
  return R"({"__typename":")" + typeName + R"(","code":"CODE_)" + typeName + R"(","message":"M )" +
         typeName + R"(")" + extra + "}";
}

CreatePayload createPayload(const std::string& errors, bool withCredential = false) {
  const std::string credential =
      withCredential
          ? R"(,"credential":{"__typename":"Passkey","id":"k","credentialId":"c","rpId":"r","userHandle":"u"})"
          : "";
  return graphql::executeAnswer<CreatePasskeyCredentialMutation>(
             nlohmann::json::parse(R"({"createPasskeyCredential":{"__typename":"P","errors":)" +
                                   errors + credential + "}}"))
      .createPasskeyCredential();
}

PayloadError refused(std::string type, std::optional<std::string> code,
                     std::optional<std::string> field = std::nullopt) {
  return {std::move(type), std::move(code), std::move(field)};
}

// The first entry decides, with the fields its views give.
TEST(PayloadErrors, TheFirstEntryDecides) {
  const std::string malformed = entry("MalformedInputError", R"(,"field":"credentialId")");
  const struct {
    const char* name;
    std::string errors;
    std::optional<PayloadError> expected;
    bool challengeExpired;
  } cases[] = {
      {"expired first", "[" + entry("ChallengeExpiredError") + "," + malformed + "]",
       refused("ChallengeExpiredError", "CODE_ChallengeExpiredError"), true},
      {"malformed first", "[" + malformed + "," + entry("ChallengeExpiredError") + "]",
       refused("MalformedInputError", "CODE_MalformedInputError", "credentialId"), false},
      {"a known Error outside the union keeps its code", "[" + entry("TermsNotAcceptedError") + "]",
       refused("TermsNotAcceptedError", "CODE_TermsNotAcceptedError"), false},
      {"a typename the schema does not hold: no code, even when sent",
       "[" + entry("QuotaExceededError") + "]", refused("QuotaExceededError", std::nullopt), false},
      {"the expired check is exact", "[" + entry("challengeExpiredError") + "]",
       refused("challengeExpiredError", std::nullopt), false},
      {"no entries", "[]", std::nullopt, false},
      {"no list", "null", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto first = firstPayloadError(createPayload(c.errors).errors());
    EXPECT_EQ(first, c.expected);
    if (first) {
      EXPECT_EQ(first->isChallengeExpired(), c.challengeExpired);
    }
  }
}

TEST(PayloadErrors, ChallengeMutationsGiveNoFieldWhateverTheType) {
  const auto payload =
      graphql::executeAnswer<RequestPasskeyChallengeMutation>(
          nlohmann::json::parse(R"({"requestPasskeyChallenge":{"__typename":"P","challenge":null,
              "errors":[)" + entry("MalformedInputError", R"(,"field":"rpId")") +
                                "]}}"))
          .requestPasskeyChallenge();
  EXPECT_EQ(firstPayloadError(payload.errors()),
            refused("MalformedInputError", "CODE_MalformedInputError"));
}

TEST(PayloadErrors, ErrorsWinOverTheSuccessFieldAndNeitherIsMissingData) {
  const auto readCredential = [](const CreatePayload& payload) {
    std::optional<std::string> id;
    if (auto credential = payload.credential()) id = credential->id();
    return readPayload(payload.errors(), id);
  };
  using Reading = PayloadReading<std::string>;
  EXPECT_EQ(readCredential(createPayload("[" + entry("AttestationValidationError") + "]", true)),
            Reading(refused("AttestationValidationError", "CODE_AttestationValidationError")));
  EXPECT_EQ(readCredential(createPayload("[]", true)), Reading(std::string("k")));
  EXPECT_EQ(readCredential(createPayload("null", true)), Reading(std::string("k")));
  EXPECT_EQ(readCredential(createPayload("null")), Reading(MissingPayloadData{}));

  const auto challenge = [](const std::string& payload) {
    const auto data = graphql::executeAnswer<RequestPasskeyChallengeMutation>(
                          nlohmann::json::parse(R"({"requestPasskeyChallenge":)" + payload + "}"))
                          .requestPasskeyChallenge();
    return readPayload(data.errors(), data.challenge());
  };
  // An expiry in the past is not read.
  EXPECT_EQ(
      challenge(
          R"({"__typename":"P","challenge":"Y2g","expiresAt":"2001-01-01T00:00:00Z","errors":[]})"),
      Reading(std::string("Y2g")));
  EXPECT_EQ(challenge(R"({"__typename":"P","challenge":null,"errors":null})"),
            Reading(MissingPayloadData{}));
}

TEST(PayloadErrors, TheMessageRuleTakesTheMessageOrElseTheTypename) {
  const auto errors =
      graphql::executeAnswer<RegisterDeviceMutation>(
          nlohmann::json::parse(R"({"registerDevice":{"__typename":"P","errors":[)" +
                                entry("TermsNotAcceptedError") + "," + entry("NewServerError") +
                                "," + entry("InvalidInstallIdError") + "]}}"))
          .registerDevice()
          .errors();
  EXPECT_EQ(payloadErrorMessages(*errors),
            (std::vector<std::string>{"M TermsNotAcceptedError", "NewServerError",
                                      "M InvalidInstallIdError"}));
  // RegisterDevice's entries select no code on the Error view.
  EXPECT_EQ(readPayloadError(errors->front()), refused("TermsNotAcceptedError", std::nullopt));
}

}  // namespace
}  // namespace kavori::GraphQLSchema
