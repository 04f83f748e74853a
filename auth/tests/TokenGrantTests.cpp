/*
 * Checks a single token grant from the request it posts to the tokens or error it yields. Tests
 * that care about bytes on the wire, redirects, delays or cancellation go over the loopback
 * server, while those about timeouts passed on or injected failures use the recorder. Both routes
 * share the fixture's key, clock, random source and fixed receipt time, so proofs and expiries can
 * be compared exactly. Answers are queued before the grant is sent.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>

#include "TokenEndpointFixture.hpp"
#include "auth/AuthError.hpp"
#include "auth/SessionKeyError.hpp"
#include "auth/TokenGrant.hpp"
#include "auth/TokenGrantRefusal.hpp"
#include "platform/DecodingError.hpp"

namespace kavori {
namespace {

using namespace std::chrono_literals;
using testing::TestReply;

// The values hold characters that form encoding must escape: "a b+c/d" has to arrive as
// "a%20b%2Bc%2Fd", with the space as %20 and not as a plus sign.
const FormFields signInFields{{"grant_type", "urn:kavori:params:oauth:grant-type:webauthn"},
                              {"credential", "a b+c/d"},
                              {"client_id", "kavori-macos"}};

class TokenGrantTest : public TokenEndpointTest {
 protected:
  // Takes the issuer's base address; the grant appends connect/token itself, so "/auth" is
  // requested as "/auth/connect/token".
  TokenGrant overServer() {
    return TokenGrant(server.url("/auth"), urlSession, now, clock, random);
  }
  TokenGrant overRecorder() {
    return TokenGrant(*URL::parse("https://auth.example/auth"), recorder, now, clock, random);
  }
  // The reply is queued first because run does not return until the grant has ended.
  GrantedTokens grant(TestReply reply) {
    server.enqueue(std::move(reply));
    return run(overServer().send(signInFields, key));
  }
};

TEST_F(TokenGrantTest, PostsTheFormWithAProofAndNothingElseOfItsOwn) {
  // The next proof takes this queued UUID as its jti, which lets the claim be compared with a
  // literal below.
  random->queueUUID(*UUID::parse("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9"));
  grant(TestReply::json(200, R"({"access_token":"at","expires_in":60})"));

  const auto received = server.received();
  ASSERT_EQ(received.size(), 1u);
  const auto& request = received[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/auth/connect/token");
  EXPECT_EQ(request.body,
            "grant_type=urn%3Akavori%3Aparams%3Aoauth%3Agrant-type%3Awebauthn&credential=a%20b%2Bc%"
            "2Fd&client_id=kavori-"
            "macos");
  // Exactly two headers, in this order; an additional one set by the grant would fail here.
  const HTTPHeaders own = request.ownHeaders();
  ASSERT_EQ(own.size(), 2u);
  EXPECT_EQ(own[0], (std::pair<std::string, std::string>{"Content-Type",
                                                         "application/x-www-form-urlencoded"}));
  ASSERT_EQ(own[1].first, "DPoP");

  const std::string& proof = own[1].second;
  EXPECT_EQ(jwtPart(proof, 0)["typ"], "dpop+jwt");
  const auto claims = jwtPart(proof, 1);
  EXPECT_EQ(claims["htm"], "POST");
  EXPECT_EQ(claims["htu"], server.url("/auth/connect/token").absoluteString());
  // The clock's time is rounded down to whole seconds, as an integer.
  EXPECT_EQ(claims["iat"],
            static_cast<std::int64_t>(std::floor(clock->now().timeIntervalSince1970())));
  EXPECT_EQ(claims["jti"], "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9");
  // In DPoP, ath is the hash of an access token sent along with the proof. A token request
  // presents none, so the claim must be absent.
  EXPECT_FALSE(claims.contains("ath"));
}

TEST_F(TokenGrantTest, EveryGrantCarriesAProofOfItsOwn) {
  const auto grant = overRecorder();
  recorder->enqueue({200, {}, bytesOf(R"({"access_token":"a","expires_in":1})")});
  recorder->enqueue({200, {}, bytesOf(R"({"access_token":"b","expires_in":1})")});
  run(grant.send(signInFields, key));
  run(grant.send(signInFields, key));

  const auto requests = recorder->requests();
  ASSERT_EQ(requests.size(), 2u);
  // The same TokenGrant object serves both sends, so a proof kept from the first one would show up
  // here as an equal jti. Servers may refuse a proof whose jti they have already seen.
  EXPECT_NE(jwtPart(*requests[0].header("DPoP"), 1)["jti"],
            jwtPart(*requests[1].header("DPoP"), 1)["jti"]);
}

TEST_F(TokenGrantTest, A200GrantsTheTokensWithTheirExpiryFromTheReceipt) {
  struct Case {
    const char* body;
    GrantedTokens tokens;
  };
  // Lifetimes are added to the receipt of 800000000.5: 3600 gives 800003600.5, 299.5 gives
  // 800000300, and 0 gives the receipt itself, which is accepted. A null refresh token and a
  // missing one both become nullopt, and the unknown scope member is ignored.
  const Case cases[] = {
      {R"({"access_token":"at","refresh_token":"rt","expires_in":3600,"scope":"x"})",
       {"at", "rt", receipt.addingTimeInterval(3600), receipt}},
      {R"({"access_token":"at","refresh_token":null,"expires_in":3600})",
       {"at", std::nullopt, receipt.addingTimeInterval(3600), receipt}},
      {R"({"access_token":"at","expires_in":299.5})",
       {"at", std::nullopt, receipt.addingTimeInterval(299.5), receipt}},
      {R"({"access_token":"at","expires_in":0})", {"at", std::nullopt, receipt, receipt}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(grant(TestReply::json(200, c.body)), c.tokens) << c.body;
  }
}

TEST_F(TokenGrantTest, GrantedTokensMakeASessionWithTheRefreshTokenTheCallerChose) {
  // The granted refresh token differs from the chosen one on purpose: session must use its
  // argument. The two dates keep their roles, 5000 as the expiry and 1400 as the renewal time.
  const GrantedTokens tokens{"at", "granted-rt", Date{5000}, Date{1400}};
  EXPECT_EQ(tokens.session("chosen-rt", "subject", key),
            Session("at", "chosen-rt", Date{5000}, "subject", key, Date{1400}));
}

TEST_F(TokenGrantTest, AnyOtherStatusIsARefusalWithTheErrorObjectsTexts) {
  struct Case {
    TestReply reply;
    TokenGrantRefusal refusal;
  };
  TestReply html;
  html.status = 502;
  html.headers = {{"Content-Type", "text/html"}};
  html.body = "<html><body>Bad Gateway</body></html>";
  TestReply redirect;
  redirect.status = 302;
  redirect.headers = {{"Location", server.url("/elsewhere").absoluteString()}};
  // A 201 is refused even with a complete token body, since 200 alone grants. The error object is
  // read as a whole: a description of the wrong type drops the error code too, while a null
  // description counts as missing and keeps it.
  const Case cases[] = {
      {TestReply::json(201, R"({"access_token":"at","expires_in":60})"),
       {201, std::nullopt, std::nullopt}},
      {TestReply::json(400, R"({"error":"invalid_grant"})"), {400, "invalid_grant", std::nullopt}},
      {TestReply::json(400, R"({"error":"invalid_request","error_description":"no code"})"),
       {400, "invalid_request", "no code"}},
      {TestReply::json(401, R"({"error":"invalid_client","error_description":null})"),
       {401, "invalid_client", std::nullopt}},
      {TestReply::json(400, R"({"error_description":"no error member"})"),
       {400, std::nullopt, std::nullopt}},
      {TestReply::json(400, R"({"error":"x","error_description":7})"),
       {400, std::nullopt, std::nullopt}},
      {html, {502, std::nullopt, std::nullopt}},
      {redirect, {302, std::nullopt, std::nullopt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.body);
    server.enqueue(c.reply);
    try {
      run(overServer().send(signInFields, key));
      ADD_FAILURE() << "granted";
    } catch (const TokenGrantRefusal& refusal) {
      EXPECT_EQ(refusal, c.refusal);
    }
  }
  // One request for each of the eight cases; following the 302 to /elsewhere would have made a
  // ninth.
  EXPECT_EQ(server.received().size(), std::size(cases)) << "a redirect is not followed";
}

TEST_F(TokenGrantTest, A200ThatIsNoTokenAnswerFailsWithTheDecodingError) {
  struct Case {
    const char* body;
    DecodingErrorCase failure;
  };
  // A missing member and a null one are told apart, as keyNotFound and valueNotFound. Among the
  // lifetimes, 1e400 is beyond what a double can hold, whereas 1e300 fits in one and is refused
  // for its size.
  const Case cases[] = {
      {"<html>ok</html>", DecodingErrorCase::dataCorrupted},
      {"", DecodingErrorCase::dataCorrupted},
      {R"(["access_token"])", DecodingErrorCase::typeMismatch},
      {R"({"expires_in":60})", DecodingErrorCase::keyNotFound},
      {R"({"access_token":null,"expires_in":60})", DecodingErrorCase::valueNotFound},
      {R"({"access_token":"at"})", DecodingErrorCase::keyNotFound},
      {R"({"access_token":"at","expires_in":"3600"})", DecodingErrorCase::typeMismatch},
      {R"({"access_token":"at","refresh_token":5,"expires_in":60})",
       DecodingErrorCase::typeMismatch},
      // Lifetimes no server gives: they would put the expiry out of reach of
      // every date computation downstream.
      {R"({"access_token":"at","expires_in":-1})", DecodingErrorCase::dataCorrupted},
      {R"({"access_token":"at","expires_in":1e400})", DecodingErrorCase::dataCorrupted},
      {R"({"access_token":"at","expires_in":315576001})", DecodingErrorCase::dataCorrupted},
      {R"({"access_token":"at","expires_in":1e300})", DecodingErrorCase::dataCorrupted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    server.enqueue(TestReply::json(200, c.body));
    try {
      run(overServer().send(signInFields, key));
      ADD_FAILURE() << "granted";
    } catch (const DecodingError& error) {
      EXPECT_EQ(error.kind(), c.failure) << error.description();
    }
  }
}

TEST_F(TokenGrantTest, ATimeOutIsANetworkTimeoutAndOtherTransportFailuresPassUnchanged) {
  TestReply slow = TestReply::json(200, R"({"access_token":"at","expires_in":60})");
  // The answer comes after 0.3 seconds and the grant waits 0.1, so the timeout strikes first.
  slow.delay = 300ms;
  server.enqueue(slow);
  try {
    run(overServer().send(signInFields, key, 0.1));
    ADD_FAILURE() << "granted";
  } catch (const AuthError& error) {
    EXPECT_EQ(error, AuthError::networkTimeout());
  }

  // Unlike the timeout, which is translated to an AuthError, this failure must reach the caller as
  // the same URLError with its code intact.
  recorder->enqueueFailure(std::make_exception_ptr(URLError(URLError::notConnectedToInternet)));
  try {
    run(overRecorder().send(signInFields, key));
    ADD_FAILURE() << "granted";
  } catch (const URLError& error) {
    EXPECT_EQ(error.code(), URLError::notConnectedToInternet);
  }
}

TEST_F(TokenGrantTest, TheTimeOutIsSixtySecondsUnlessGiven) {
  recorder->enqueue({200, {}, bytesOf(R"({"access_token":"a","expires_in":1})")});
  recorder->enqueue({200, {}, bytesOf(R"({"access_token":"b","expires_in":1})")});
  run(overRecorder().send(signInFields, key));
  run(overRecorder().send(signInFields, key, 10));
  const auto requests = recorder->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].timeout, 60);
  EXPECT_EQ(requests[1].timeout, 10);
}

TEST_F(TokenGrantTest, AKeyThatCannotSignSendsNothing) {
  const SessionKey broken(SessionKey::Backing::software(Bytes(32, 0)));
  try {
    run(overRecorder().send(signInFields, broken));
    ADD_FAILURE() << "granted";
  } catch (const SessionKeyError& error) {
    EXPECT_EQ(error.kind(), SessionKeyErrorCase::keyUnusable);
  }
  // The proof is signed before the request leaves, so a signing failure must leave the recorder
  // untouched.
  EXPECT_TRUE(recorder->requests().empty());
}

TEST_F(TokenGrantTest, CancellingTheCallerAbortsTheGrantPromptly) {
  TestReply slow = TestReply::json(200, R"({"access_token":"at","expires_in":60})");
  slow.delay = 3s;
  server.enqueue(slow);
  // Kept in a named variable because the spawned coroutine refers to it until the task has ended.
  const auto grant = overServer();
  auto task =
      Task<GrantedTokens>::spawn(io.get_executor(), [&]() -> asio::awaitable<GrantedTokens> {
        co_return co_await grant.send(signInFields, key);
      });
  testing::drain(io);
  // Cancelling before the request reached the server would test a grant that had not begun;
  // waiting here makes sure the transfer is under way.
  ASSERT_TRUE(server.waitForRequests(1));

  const auto cancelled = std::chrono::steady_clock::now();
  task.cancel();
  EXPECT_THROW(run(task.value()), CancellationError);
  // The server holds its answer for 3 seconds, so ending within 1 shows that the cancellation cut
  // the transfer short instead of waiting for it.
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled, 1s);
}

}  // namespace
}  // namespace kavori
