/*
 * Feeds oversized and deeply nested bodies to the token grant and checks that they end in the
 * ordinary errors instead of exhausting the parser. With status 200 such a body is a
 * DecodingError; with 400 it is a refusal that has lost its texts. The last step passes a refusal
 * of that kind through RefreshGrant to see which AuthError the caller gets.
 */
#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <memory>
#include <string>

#include "auth/AuthError.hpp"
#include "auth/RefreshGrant.hpp"
#include "auth/TokenGrant.hpp"
#include "auth/TokenGrantRefusal.hpp"
#include "platform/DecodingError.hpp"
#include "testing/Async.hpp"
#include "testing/FixedRandom.hpp"
#include "testing/ManualClock.hpp"
#include "testing/RecordingHTTPClient.hpp"

namespace kavori {
namespace {

constexpr std::size_t mebibyte = 1024 * 1024;

// nested(3) gives "[[[]]]", so the brackets balance and the depth alone is unusual; 10000 levels
// take 20000 bytes.
std::string nested(std::size_t levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

// Answers far beyond any the endpoint sends: a whole mebibyte, and JSON
// nested ten thousand deep, where the answer is read, inside a member that
// is ignored and at the top.
class TokenAnswerBoundsTest : public ::testing::Test {
 protected:
  template <class T>
  T run(asio::awaitable<T> call) {
    return testing::runAsync(io, std::move(call));
  }

  // Queues one answer and sends one grant, so the queue is empty again after each call. Whatever
  // send throws passes through to the test.
  GrantedTokens grant(std::int64_t status, const std::string& body) {
    recorder->enqueue({status, {}, bytesOf(body)});
    const TokenGrant grant(
        *URL::parse("https://auth.example/auth"), recorder, [] { return Date{800000000}; }, clock,
        random);
    return run(grant.send({{"grant_type", "refresh_token"}}, key));
  }

  asio::io_context io;
  std::shared_ptr<testing::ManualClock> clock = std::make_shared<testing::ManualClock>(io);
  std::shared_ptr<testing::FixedRandom> random = std::make_shared<testing::FixedRandom>();
  std::shared_ptr<testing::RecordingHTTPClient> recorder =
      std::make_shared<testing::RecordingHTTPClient>();
  SessionKey key = SessionKey::mint(false);
};

TEST_F(TokenAnswerBoundsTest, AHugeOrDeeplyNestedGrantIsADecodingError) {
  const std::string unterminated = R"({"access_token":")" + std::string(mebibyte, 'a');
  // Holds a valid token and lifetime. The depth of a member nobody reads is still enough to fail
  // the whole answer.
  const std::string deepMember =
      R"({"access_token":"at","expires_in":60,"x":)" + nested(10000) + "}";
  const std::string deepLifetime = R"({"access_token":"at","expires_in":)" + nested(10000) + "}";
  for (const std::string& body :
       {unterminated, deepMember, deepLifetime, nested(10000), std::string(mebibyte, '[')}) {
    // Keeps a failure message to the first 48 characters instead of printing up to a mebibyte.
    SCOPED_TRACE(body.substr(0, 48));
    EXPECT_THROW(grant(200, body), DecodingError);
  }
}

TEST_F(TokenAnswerBoundsTest, AHugeOrDeeplyNestedRefusalIsARefusalWithoutItsTexts) {
  // The error code is well formed and comes before the deep member, yet the refusal must not carry
  // it: a body that cannot be read whole gives no texts at all.
  const std::string deep = R"({"error":"invalid_grant","x":)" + nested(10000) + "}";
  for (const std::string& body : {deep, std::string(mebibyte, '{'), nested(10000)}) {
    SCOPED_TRACE(body.substr(0, 48));
    try {
      grant(400, body);
      ADD_FAILURE() << "granted";
    } catch (const TokenGrantRefusal& refusal) {
      EXPECT_EQ(refusal, TokenGrantRefusal(400, std::nullopt, std::nullopt));
    }
  }

  // A refresh refused that way is a failed exchange, not a rejected session.
  recorder->enqueue({400, {}, bytesOf(deep)});
  const RefreshGrant refresh(
      *URL::parse("https://auth.example/auth"), "kavori-macos", recorder,
      [] { return Date{800000000}; }, clock, random);
  const Session session("access", "refresh", Date{1000}, "subject", key, Date{10});
  try {
    run(refresh.renewed(session));
    ADD_FAILURE() << "renewed";
  } catch (const AuthError& error) {
    // A readable invalid_grant would make this a rejected refresh. With the code lost, just the
    // status is left to report, so the session is not declared dead on an answer that could not be
    // read.
    EXPECT_EQ(error, AuthError::tokenExchangeFailed("400"));
  }
}

}  // namespace
}  // namespace kavori
