#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "GraphQLClient/DPoPProofRefused.hpp"
#include "GraphQLClient/GraphQLClientError.hpp"
#include "GraphQLClient/HTTPStatusFailure.hpp"
#include "GraphQLClient/OperationSending.hpp"
#include "GraphQLClient/TokenTemporarilyUnavailable.hpp"
#include "GraphQLFixture.hpp"

namespace kavori {
namespace {

using json = nlohmann::ordered_json;

GraphQLRequest meQuery() {
  return graphQLRequest(GraphQLSchema::MeQuery());
}

HTTPResponse refusedToken() {
  return {401, {{"WWW-Authenticate", R"(DPoP error="invalid_token")"}}, {}};
}
HTTPResponse refusedProof() {
  return {401, {{"WWW-Authenticate", R"(DPoP error="invalid_dpop_proof")"}}, {}};
}
HTTPResponse unreadable() {
  return {401, {}, {}};
}
HTTPResponse ok() {
  return {200, {}, bytesOf(R"({"data":{"me":{"id":"p1"}}})")};
}

const std::string refreshLine = "401 received — forcing a token refresh and retrying once";
const std::string reproveLine = "401 invalid_dpop_proof — retrying once with a fresh proof";
const std::string rejectLine = "401 again after a forced refresh — rejecting the Session";
const std::string proofRefusedLine =
    "proof refused after the one re-prove — failing the request, session preserved";
const std::string noTokenLine = "forced refresh produced no token — failing unauthenticated";
const std::string transientLine = "forced refresh unavailable (transient) — failing as transport";

class AuthRecoveryTest : public GraphQLTest {
 protected:
  // One call of the recovery around one fetch of the recorded facade; the
  // type name of what it ends with ("" for success).
  std::string recoverOnce() {
    auto send = [this]() -> asio::awaitable<GraphQLResponse> {
      GraphQLRequestSettings settings;
      co_return co_await recorded.client().fetch(meQuery(), std::move(settings));
    };
    try {
      run(recorded.withAuthRecovery(std::move(send)));
      return "";
    } catch (const GraphQLClientError& error) {
      return "GraphQLClientError." + std::string(GraphQLClientError::caseName(error.kind())) +
             (error.underlying() ? "(" + errorTypeName(error.underlying()) + ")" : "");
    } catch (const std::exception& error) {
      return errorTypeName(error);
    }
  }
};

TEST_F(AuthRecoveryTest, RecoversOncePerKindAndEndsTheSessionOnlyForATokenRefusedAfterARefresh) {
  using Lines = std::vector<std::pair<LogLevel, std::string>>;
  const auto info = LogLevel::defaultLevel;
  const auto error = LogLevel::error;
  struct Row {
    std::string name;
    std::vector<HTTPResponse> answers;
    std::vector<TokenOutcome> refreshes;
    std::size_t sends;
    Lines lines;
    bool rejected;
    std::string outcome;
  };
  const auto token2 = authorization->token("access-2");
  const std::vector<Row> rows = {
      {"proof refused, then success",
       {refusedProof(), ok()},
       {token2},
       2,
       {{info, reproveLine}},
       false,
       ""},
      {"token refused, refreshed, success",
       {refusedToken(), ok()},
       {token2},
       2,
       {{info, refreshLine}},
       false,
       ""},
      {"unreadable refusal counts as a refused token",
       {unreadable(), ok()},
       {token2},
       2,
       {{info, refreshLine}},
       false,
       ""},
      {"token refused twice",
       {refusedToken(), refusedToken()},
       {token2},
       2,
       {{info, refreshLine}, {error, rejectLine}},
       true,
       "GraphQLClientError.unauthenticated"},
      {"token refused, then unreadable",
       {refusedToken(), unreadable()},
       {token2},
       2,
       {{info, refreshLine}, {error, rejectLine}},
       true,
       "GraphQLClientError.unauthenticated"},
      {"proof, new proof, token, refresh, proof",
       {refusedProof(), refusedToken(), refusedProof()},
       {token2},
       3,
       {{info, reproveLine}, {info, refreshLine}, {error, proofRefusedLine}},
       false,
       "GraphQLClientError.transport(DPoPProofRefused)"},
      {"proof, new proof, token, refresh, token",
       {refusedProof(), refusedToken(), refusedToken()},
       {token2},
       3,
       {{info, reproveLine}, {info, refreshLine}, {error, rejectLine}},
       true,
       "GraphQLClientError.unauthenticated"},
      {"token, refresh, proof",
       {refusedToken(), refusedProof()},
       {token2},
       2,
       {{info, refreshLine}, {error, proofRefusedLine}},
       false,
       "GraphQLClientError.transport(DPoPProofRefused)"},
      {"proof refused twice",
       {refusedProof(), refusedProof()},
       {token2},
       2,
       {{info, reproveLine}, {error, proofRefusedLine}},
       false,
       "GraphQLClientError.transport(DPoPProofRefused)"},
      {"refresh finds no session",
       {refusedToken()},
       {TokenOutcome::unauthenticated()},
       1,
       {{info, refreshLine}, {info, noTokenLine}},
       false,
       "GraphQLClientError.unauthenticated"},
      {"refresh fails for now",
       {refusedToken()},
       {TokenOutcome::temporarilyUnavailable()},
       1,
       {{info, refreshLine}, {info, transientLine}},
       false,
       "GraphQLClientError.transport(TokenTemporarilyUnavailable)"},
      {"a 500 is not repeated",
       {HTTPResponse{500, {}, {}}},
       {token2},
       1,
       {},
       false,
       "HTTPStatusFailure"},
  };
  for (const auto& row : rows) {
    logs.sink().clear();
    recorder = std::make_shared<testing::RecordingHTTPClient>();
    authorization = std::make_shared<ScriptedAuthorization>(authorization->key());
    recorded = facade(recorder, *URL::parse("https://api.kavori.test/v1"));
    authorization->answerRefreshes(row.refreshes);
    for (const auto& answer : row.answers) recorder->enqueue(answer);

    EXPECT_EQ(recoverOnce(), row.outcome) << row.name;
    EXPECT_EQ(recorder->requests().size(), row.sends) << row.name;
    EXPECT_EQ(graphQLLines(), row.lines) << row.name;
    EXPECT_EQ(authorization->rejections, row.rejected ? 1 : 0) << row.name;
  }
}

TEST_F(AuthRecoveryTest, EachRepetitionGoesThroughTheWholeChainWithTheTokenOfThatMoment) {
  recorder->enqueue(refusedProof());
  recorder->enqueue(refusedToken());
  recorder->enqueue(ok());
  EXPECT_EQ(recoverOnce(), "");
  const auto sent = recorder->requests();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].header("Authorization"), "DPoP access-1");
  EXPECT_EQ(sent[1].header("Authorization"), "DPoP access-1");
  EXPECT_EQ(sent[2].header("Authorization"), "DPoP access-2") << "the refreshed token";
  std::set<std::string> proofIds;
  for (const auto& request : sent) proofIds.insert(jwtPart(*request.header("DPoP"), 1)["jti"]);
  EXPECT_EQ(proofIds.size(), 3u);
  EXPECT_EQ(authorization->tokenCalls, 3);
  EXPECT_EQ(authorization->refreshCalls, 1);
}

TEST_F(AuthRecoveryTest, AFailureThatIsNoRefusalPassesUnchangedAndIsNotRepeated) {
  recorder->enqueueFailure(std::make_exception_ptr(URLError(URLError::notConnectedToInternet)));
  try {
    auto send = [this]() -> asio::awaitable<GraphQLResponse> {
      GraphQLRequestSettings settings;
      co_return co_await recorded.client().fetch(meQuery(), std::move(settings));
    };
    run(recorded.withAuthRecovery(std::move(send)));
    ADD_FAILURE() << "no failure";
  } catch (const URLError& error) {
    EXPECT_EQ(error.code(), URLError::notConnectedToInternet);
  }
  EXPECT_EQ(recorder->requests().size(), 1u);
  EXPECT_TRUE(graphQLLines().empty());
}

}  // namespace
}  // namespace kavori
