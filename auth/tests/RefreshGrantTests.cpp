#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "TokenEndpointFixture.hpp"
#include "auth/AuthError.hpp"
#include "auth/OAuthClient.hpp"
#include "auth/RefreshGrant.hpp"
#include "platform/DecodingError.hpp"

namespace kavori {
namespace {

using testing::TestReply;

class RefreshGrantTest : public TokenEndpointTest {
 protected:
  RefreshGrant overServer() {
    return RefreshGrant(server.url("/"), std::string(OAuthClient::clientId), urlSession, now, clock,
                        random);
  }
  RefreshGrant overRecorder() {
    return RefreshGrant(*URL::parse("https://auth.example"), std::string(OAuthClient::clientId),
                        recorder, now, clock, random);
  }
  // Sessions have no empty state, which asio's co_spawn needs for a result.
  Session renewed(const RefreshGrant& grant, const Session& from,
                  std::optional<TimeInterval> timeout = {}) {
    auto call = [&]() -> asio::awaitable<std::optional<Session>> {
      co_return co_await grant.renewed(from, timeout);
    };
    return *run(call());
  }
  Session renewed(TestReply reply) {
    server.enqueue(std::move(reply));
    return renewed(overServer(), session);
  }
  AuthError refusalFor(TestReply reply) {
    server.enqueue(std::move(reply));
    try {
      renewed(overServer(), session);
    } catch (const AuthError& error) {
      return error;
    }
    ADD_FAILURE() << "renewed";
    return AuthError::invalidResponse();
  }

  const Session session{"old-access", "r/t +=", Date{700000000}, "subject-1", key, Date{699990000}};
};

TEST_F(RefreshGrantTest, PostsTheRefreshFieldsInOrderWithAProof) {
  renewed(TestReply::json(200, R"({"access_token":"new","expires_in":60})"));

  const auto received = server.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].target, "/connect/token");
  EXPECT_EQ(received[0].body,
            "grant_type=refresh_token&client_id=kavori-macos&refresh_token=r%2Ft%20%2B%3D");
  EXPECT_EQ(received[0].header("Content-Type"), "application/x-www-form-urlencoded");
  const auto proof = received[0].header("DPoP");
  ASSERT_TRUE(proof);
  EXPECT_EQ(jwtPart(*proof, 1)["htu"], server.url("/connect/token").absoluteString());
}

TEST_F(RefreshGrantTest, TheRenewedSessionTakesTheNewTokensAndKeepsSubjectAndKey) {
  const Session withNewRefreshToken = renewed(
      TestReply::json(200, R"({"access_token":"new","refresh_token":"rt2","expires_in":300})"));
  EXPECT_EQ(withNewRefreshToken,
            Session("new", "rt2", receipt.addingTimeInterval(300), "subject-1", key, receipt));

  for (const char* body : {R"({"access_token":"new","expires_in":300})",
                           R"({"access_token":"new","refresh_token":null,"expires_in":300})"}) {
    EXPECT_EQ(renewed(TestReply::json(200, body)).refreshToken(), "r/t +=") << body;
  }
}

TEST_F(RefreshGrantTest, RefusalsMapToRejectedOnlyForInvalidGrant) {
  TestReply unavailable;
  unavailable.status = 503;
  TestReply html;
  html.status = 502;
  html.body = "<html>Bad Gateway</html>";
  const std::pair<TestReply, AuthError> cases[] = {
      {TestReply::json(400, R"({"error":"invalid_grant","error_description":"revoked"})"),
       AuthError::refreshRejected()},
      {TestReply::json(401, R"({"error":"invalid_grant"})"), AuthError::refreshRejected()},
      {TestReply::json(400, R"({"error":"invalid_client"})"),
       AuthError::tokenExchangeFailed("400")},
      {TestReply::json(400, R"({"error":"INVALID_GRANT"})"), AuthError::tokenExchangeFailed("400")},
      {TestReply::json(400, R"({"error":" invalid_grant"})"),
       AuthError::tokenExchangeFailed("400")},
      {TestReply::json(201, R"({"access_token":"new","expires_in":60})"),
       AuthError::tokenExchangeFailed("201")},
      {unavailable, AuthError::tokenExchangeFailed("503")},
      {html, AuthError::tokenExchangeFailed("502")},
  };
  for (const auto& [reply, expected] : cases) {
    EXPECT_EQ(refusalFor(reply), expected) << reply.status << " " << reply.body;
  }

  // An answer that is not HTTP carries the status 0.
  recorder->enqueue({0, {}, bytesOf("not an HTTP answer")});
  try {
    renewed(overRecorder(), session);
    ADD_FAILURE() << "renewed";
  } catch (const AuthError& error) {
    EXPECT_EQ(error, AuthError::tokenExchangeFailed("0"));
  }
}

TEST_F(RefreshGrantTest, ASessionWithoutARefreshTokenSendsNothing) {
  const Session without("a", std::nullopt, Date{1}, "s", key, Date{0});
  try {
    renewed(overRecorder(), without);
    ADD_FAILURE() << "renewed";
  } catch (const AuthError& error) {
    EXPECT_EQ(error, AuthError::refreshTokenMissing());
  }
  EXPECT_TRUE(recorder->requests().empty());
}

TEST_F(RefreshGrantTest, TimeOutsAndMalformedAnswersPassThroughAsThemselves) {
  recorder->enqueueFailure(std::make_exception_ptr(URLError(URLError::timedOut)));
  try {
    renewed(overRecorder(), session, 10);
    ADD_FAILURE() << "renewed";
  } catch (const AuthError& error) {
    EXPECT_EQ(error, AuthError::networkTimeout());
  }

  recorder->enqueue({200, {}, bytesOf("not json")});
  EXPECT_THROW(renewed(overRecorder(), session), DecodingError);

  const auto requests = recorder->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].timeout, 10) << "the extension's renewal";
  EXPECT_EQ(requests[1].timeout, 60) << "the app's refresh";
}

}  // namespace
}  // namespace kavori
