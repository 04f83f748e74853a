#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppFoundation/FailureCase.hpp"
#include "GraphQLClient/AcceptLanguageInterceptor.hpp"
#include "GraphQLClient/GraphQLClientError.hpp"
#include "GraphQLClient/HTTPStatusFailure.hpp"
#include "GraphQLClient/OperationSending.hpp"
#include "GraphQLClient/TokenTemporarilyUnavailable.hpp"
#include "GraphQLClient/UnauthorizedHTTPStatus.hpp"
#include "GraphQLFixture.hpp"
#include "auth/SessionKeyError.hpp"
#include "graphql-schema/generated/MarkDeviceSeenMutation.hpp"
#include "platform/SHA256.hpp"
#include "testing/ES256Oracle.hpp"

namespace kavori {
namespace {

using json = nlohmann::ordered_json;
using testing::TestReply;

GraphQLRequest markSeen() {
  return graphQLRequest(GraphQLSchema::MarkDeviceSeenMutation(
      GraphQLSchema::MarkDeviceSeenInput("d1", graphql::GraphQLNullable<bool>::absent())));
}

HTTPResponse answer(std::int64_t status, HTTPHeaders headers = {},
                    std::string body = R"({"data":{}})") {
  return HTTPResponse{status, std::move(headers), bytesOf(body)};
}

// The position of the first field named `name`, or the field count.
std::size_t positionOf(const HTTPHeaders& headers, std::string_view name) {
  for (std::size_t i = 0; i < headers.size(); ++i) {
    if (headers[i].first == name) return i;
  }
  return headers.size();
}

TEST(KavoriGraphQLEndpointTest, IsTheGraphQLFolderUnderTheAPIBase) {
  for (const char* base : {"https://api.kavori.test/v1", "https://api.kavori.test/v1/"}) {
    EXPECT_EQ(KavoriGraphQL::endpoint(*URL::parse(base)).absoluteString(),
              "https://api.kavori.test/v1/graphql/")
        << base;
  }
  EXPECT_EQ(KavoriGraphQL::endpoint(*URL::parse("https://api.kavori.test")).absoluteString(),
            "https://api.kavori.test/graphql/");
}

TEST_F(GraphQLTest, APostCarriesTheBoundTokenAFreshProofAndTheLanguagesInChainOrder) {
  host->languages = {"en-GB", "da-DK", "de-DE"};
  server.enqueue(TestReply::json(200, R"({"data":{"markDeviceSeen":{"__typename":"P"}}})"));
  const GraphQLResponse response = run(graphQL.client().perform(markSeen(), {}));
  EXPECT_EQ(response.data, nlohmann::json::parse(R"({"markDeviceSeen":{"__typename":"P"}})"));

  const auto received = server.received();
  ASSERT_EQ(received.size(), 1u);
  const auto& request = received[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/api/graphql/");
  EXPECT_EQ(request.header("Authorization"), "DPoP access-1");
  EXPECT_EQ(request.header("Accept-Language"), "en-GB, da-DK;q=0.9, de-DE;q=0.8");
  const auto authorizationAt = positionOf(request.headers, "Authorization");
  const auto proofAt = positionOf(request.headers, "DPoP");
  const auto languageAt = positionOf(request.headers, "Accept-Language");
  EXPECT_LT(authorizationAt, proofAt);
  EXPECT_LT(proofAt, languageAt);
  EXPECT_LT(languageAt, request.headers.size());
  for (const auto& [name, value] : request.headers) {
    EXPECT_TRUE(name == "Host" || name == "Content-Type" || name == "Accept" ||
                name == "Content-Length" || name == "Authorization" || name == "DPoP" ||
                name == "Accept-Language")
        << "no header of the app's beyond these: " << name;
  }

  const json body = json::parse(request.body);
  EXPECT_EQ(body["operationName"], "MarkDeviceSeen");
  EXPECT_EQ(body["query"], GraphQLSchema::MarkDeviceSeenMutation::queryDocument);
  EXPECT_EQ(body["variables"], json::parse(R"({"input":{"deviceId":"d1"}})"));
  EXPECT_EQ(body["extensions"]["clientLibrary"]["name"], "kavori-platform-graphql");

  // The proof covers this request and this token, and the session key signed it.
  const std::string proof = *request.header("DPoP");
  const auto claims = jwtPart(proof, 1);
  EXPECT_EQ(claims["htm"], "POST");
  EXPECT_EQ(claims["htu"], server.url("/api/graphql/").absoluteString());
  const auto digest = sha256(bytesOf("access-1"));
  EXPECT_EQ(claims["ath"], base64URLEncode(ByteView(digest.data(), digest.size())));
  EXPECT_EQ(claims["jti"], "00000000-0000-4000-8000-000000000001");
  EXPECT_EQ(claims["iat"], static_cast<std::int64_t>(clock->now().timeIntervalSince1970()));
  const auto signingInput = proof.substr(0, proof.rfind('.'));
  const auto signature = base64URLDecode(proof.substr(proof.rfind('.') + 1));
  ASSERT_TRUE(signature);
  EXPECT_TRUE(testing::es256Verifies(authorization->key().publicKeyX963(), *signature,
                                     bytesOf(signingInput)));
}

TEST(AcceptLanguageTest, TheFirstLanguageUnweightedThenFourWeightedTheRestDropped) {
  struct Row {
    std::vector<std::string> languages;
    std::optional<std::string> expected;
  };
  const std::vector<Row> rows = {
      {{}, std::nullopt},
      {{"da-DK"}, "da-DK"},
      {{"en-GB", "da-DK", "de-DE"}, "en-GB, da-DK;q=0.9, de-DE;q=0.8"},
      {{"en-GB", "da-DK", "de-DE", "fr-FR", "nb-NO", "sv-SE", "fi-FI"},
       "en-GB, da-DK;q=0.9, de-DE;q=0.8, fr-FR;q=0.7, nb-NO;q=0.6"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(acceptLanguageHeaderValue(row.languages), row.expected) << row.languages.size();
  }
}

TEST_F(GraphQLTest, WithoutAPreferredLanguageNoAcceptLanguageIsSentAndLanguagesAreReadPerRequest) {
  host->languages = {};
  recorder->enqueue(answer(200));
  recorder->enqueue(answer(200));
  run(recorded.client().perform(markSeen(), {}));
  host->languages = {"fr-CA"};
  run(recorded.client().perform(markSeen(), {}));
  const auto sent = recorder->requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].header("Accept-Language"), std::nullopt);
  EXPECT_EQ(sent[1].header("Accept-Language"), "fr-CA");
}

TEST_F(GraphQLTest, OnlyStatusesFrom200To299PassAnd401IsARefusal) {
  struct Row {
    std::int64_t status;
    enum { passes, statusFailure, refusal } outcome;
  };
  const std::vector<Row> rows = {
      {200, Row::passes},        {299, Row::passes},        {199, Row::statusFailure},
      {300, Row::statusFailure}, {304, Row::statusFailure}, {404, Row::statusFailure},
      {500, Row::statusFailure}, {403, Row::statusFailure}, {401, Row::refusal}};
  for (const auto& row : rows) {
    recorder->enqueue(answer(row.status));
    try {
      run(recorded.client().perform(markSeen(), {}));
      EXPECT_EQ(row.outcome, Row::passes) << row.status;
    } catch (const HTTPStatusFailure& failure) {
      EXPECT_EQ(row.outcome, Row::statusFailure) << row.status;
      EXPECT_EQ(failure.status(), row.status);
    } catch (const UnauthorizedHTTPStatus& refusal) {
      EXPECT_EQ(row.outcome, Row::refusal) << row.status;
      EXPECT_EQ(refusal.challenge(), std::nullopt);
    }
  }
  EXPECT_EQ(FailureCase(HTTPStatusFailure(503)).name(), "HTTPStatusFailure.503");
}

TEST_F(GraphQLTest, NothingIsSentWithoutAUsableToken) {
  struct Row {
    std::string name;
    TokenOutcome outcome;
    GraphQLClientErrorCase thrown;
    std::string underlying;
  };
  const std::vector<Row> rows = {
      {"no session", TokenOutcome::unauthenticated(), GraphQLClientErrorCase::unauthenticated, ""},
      {"not now", TokenOutcome::temporarilyUnavailable(), GraphQLClientErrorCase::transport,
       "TokenTemporarilyUnavailable"},
      {"a key that does not sign",
       TokenOutcome::token("access-1", SessionKey(SessionKey::Backing::software(Bytes{1, 2, 3}))),
       GraphQLClientErrorCase::transport, "SessionKeyError"},
  };
  for (const auto& row : rows) {
    authorization->answerTokens({row.outcome});
    try {
      run(recorded.client().perform(markSeen(), {}));
      ADD_FAILURE() << row.name;
    } catch (const GraphQLClientError& error) {
      EXPECT_EQ(error.kind(), row.thrown) << row.name;
      EXPECT_EQ(errorTypeName(error.underlying()),
                row.underlying.empty() ? "unknown" : row.underlying)
          << row.name;
    }
  }
  EXPECT_TRUE(recorder->requests().empty());
}

TEST_F(GraphQLTest, ACancelledTaskAsksForNoToken) {
  auto task =
      Task<GraphQLResponse>::spawn(io.get_executor(), [this]() -> asio::awaitable<GraphQLResponse> {
        GraphQLRequestSettings settings;
        co_return co_await recorded.client().perform(markSeen(), std::move(settings));
      });
  task.cancel();
  EXPECT_THROW(run(task.value()), CancellationError);
  EXPECT_EQ(authorization->tokenCalls, 0);
  EXPECT_TRUE(recorder->requests().empty());
}

TEST_F(GraphQLTest, ATokenThatWouldBreakTheHeaderIsNeverSent) {
  server.enqueue(TestReply::json(200, R"({"data":{}})"));
  authorization->answerTokens({authorization->token("access\r\nX-Injected: 1")});
  EXPECT_THROW(run(graphQL.client().perform(markSeen(), {})), URLError);
  EXPECT_TRUE(server.received().empty());
}

TEST_F(GraphQLTest, AServerThatNeverAnswersFailsAfterTheIdleLimitAndCancellingAbortsAtOnce) {
  TestReply silent;
  silent.delay = std::chrono::seconds(60);  // cut short when the server goes
  server.enqueue(silent);
  server.enqueue(silent);
  GraphQLRequestSettings settings;
  settings.timeout = 0.2;  // in place of the URL session's minute
  try {
    testing::runAsync(io, graphQL.client().perform(markSeen(), settings), std::chrono::seconds(10));
    ADD_FAILURE() << "no time-out";
  } catch (const URLError& error) {
    EXPECT_EQ(error.code(), URLError::timedOut);
  }

  auto task =
      Task<GraphQLResponse>::spawn(io.get_executor(), [this]() -> asio::awaitable<GraphQLResponse> {
        GraphQLRequestSettings settings;
        co_return co_await graphQL.client().perform(markSeen(), std::move(settings));
      });
  testing::drain(io);
  ASSERT_TRUE(server.waitForRequests(2));
  task.cancel();
  // Long before the server would answer, or the minute would pass.
  EXPECT_THROW(testing::runAsync(io, task.value(), std::chrono::seconds(10)), CancellationError);
}

TEST_F(GraphQLTest, EveryAttemptAsksForTheTokenAgainAndSignsANewProof) {
  recorder->enqueue(answer(200));
  recorder->enqueue(answer(200));
  authorization->answerTokens({authorization->token("access-1"), authorization->token("access-2")});
  run(recorded.client().perform(markSeen(), {}));
  clock->advance(5);
  run(recorded.client().perform(markSeen(), {}));
  const auto sent = recorder->requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].header("Authorization"), "DPoP access-1");
  EXPECT_EQ(sent[1].header("Authorization"), "DPoP access-2");
  const auto first = jwtPart(*sent[0].header("DPoP"), 1);
  const auto second = jwtPart(*sent[1].header("DPoP"), 1);
  EXPECT_NE(first["jti"], second["jti"]);
  EXPECT_EQ(second["iat"].get<std::int64_t>() - first["iat"].get<std::int64_t>(), 5);
  EXPECT_EQ(first["htu"], "https://api.kavori.test/v1/graphql/");
}

}  // namespace
}  // namespace kavori
