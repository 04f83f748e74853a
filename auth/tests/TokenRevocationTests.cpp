/*
 * Checks that revoking a refresh token is a best effort: it posts one form and does not throw for
 * any outcome tried here. What went wrong can be seen in the log alone, so most tests pair a
 * scripted answer or failure with the lines captured under "TokenRevocation". The loopback server
 * supplies real statuses, hang-ups and delays, and the recorder supplies what a server cannot
 * easily produce.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "TokenEndpointFixture.hpp"
#include "auth/OAuthClient.hpp"
#include "auth/TokenRevocation.hpp"
#include "testing/CaptureLogSink.hpp"

namespace kavori {
namespace {

using namespace std::chrono_literals;
using testing::TestReply;

class TokenRevocationTest : public TokenEndpointTest {
 protected:
  TokenRevocation overServer() {
    return TokenRevocation(server.url("/connect/revocation"), std::string(OAuthClient::clientId),
                           urlSession);
  }
  // The lines the revocation logged, as they would be shown.
  std::vector<std::string> logged() {
    // Also checks subsystem and level on the way, so each test that calls this covers them for the
    // records it reads.
    std::vector<std::string> lines;
    for (const auto& record : capture.sink().records("TokenRevocation")) {
      EXPECT_EQ(record.subsystem, "org.kavori.app");
      EXPECT_EQ(record.level, LogLevel::error);
      lines.push_back(record.redacted());
    }
    return lines;
  }

  testing::ScopedLogCapture capture;
};

TEST_F(TokenRevocationTest, PostsTheTokenFormWithoutAProof) {
  server.enqueue(TestReply{});
  // The token mixes characters that need escaping: "r/t +=" must be sent as "r%2Ft%20%2B%3D".
  run(overServer().revoke("r/t +="));

  const auto received = server.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].target, "/connect/revocation");
  EXPECT_EQ(received[0].body,
            "token=r%2Ft%20%2B%3D&token_type_hint=refresh_token&client_id=kavori-macos");
  EXPECT_EQ(received[0].ownHeaders(),
            (HTTPHeaders{{"Content-Type", "application/x-www-form-urlencoded"}}))
      << "no DPoP, no authorization";
}

TEST_F(TokenRevocationTest, TheTimeOutIsTenSeconds) {
  recorder->enqueue({200, {}, {}});
  run(TokenRevocation(*URL::parse("https://auth.example/connect/revocation"), "kavori-macos",
                      recorder)
          .revoke("t"));
  ASSERT_EQ(recorder->requests().size(), 1u);
  EXPECT_EQ(recorder->requests()[0].timeout, 10);
}

TEST_F(TokenRevocationTest, OnlyStatusesOutside2xxAreLoggedAsRejected) {
  // The edges of the accepted range matter here: 299 is silent and 302 is already a rejection. The
  // error text in the body must not appear in the logged line, which gives the status alone.
  const std::pair<int, std::vector<std::string>> cases[] = {
      {200, {}},
      {204, {}},
      {299, {}},
      {302, {"Revocation rejected: HTTP 302"}},
      {400, {"Revocation rejected: HTTP 400"}},
      {503, {"Revocation rejected: HTTP 503"}},
  };
  for (const auto& [status, lines] : cases) {
    // The capture lasts for the whole test, so without this a case would also see the lines of the
    // ones before it.
    capture.sink().clear();
    TestReply reply;
    reply.status = status;
    reply.body = R"({"error":"unsupported_token_type"})";
    server.enqueue(reply);
    EXPECT_NO_THROW(run(overServer().revoke("t")));
    EXPECT_EQ(logged(), lines) << status;
  }
}

TEST_F(TokenRevocationTest, AnAnswerThatIsNotHTTPIsTakenSilently) {
  // Status 0 lies outside 2xx as well, but it must not be logged as a rejection.
  recorder->enqueue({0, {}, bytesOf("not an HTTP answer")});
  EXPECT_NO_THROW(run(TokenRevocation(server.url("/"), "kavori-macos", recorder).revoke("t")));
  EXPECT_TRUE(logged().empty());
}

TEST_F(TokenRevocationTest, TransportFailuresAreLoggedByTypeNameAndNeverThrown) {
  TestReply hangUp;
  hangUp.closeWithoutAnswer = true;
  server.enqueue(hangUp);
  EXPECT_NO_THROW(run(overServer().revoke("t")));
  EXPECT_EQ(logged(), (std::vector<std::string>{"Revocation failed: URLError"}));

  capture.sink().clear();
  // A timeout logs the same line as the hang-up, since the type name is logged and not the code.
  // It is not turned into an AuthError as it would be for a token grant.
  recorder->enqueueFailure(std::make_exception_ptr(URLError(URLError::timedOut)));
  EXPECT_NO_THROW(run(TokenRevocation(server.url("/"), "kavori-macos", recorder).revoke("t")));
  EXPECT_EQ(logged(), (std::vector<std::string>{"Revocation failed: URLError"}));
}

TEST_F(TokenRevocationTest, ACancelledRevocationEndsQuietly) {
  TestReply slow;
  slow.delay = 3s;
  server.enqueue(slow);
  auto revocation = overServer();
  auto task = Task<void>::spawn(
      io.get_executor(), [&]() -> asio::awaitable<void> { co_await revocation.revoke("t"); });
  testing::drain(io);
  ASSERT_TRUE(server.waitForRequests(1));

  const auto cancelled = std::chrono::steady_clock::now();
  task.cancel();
  // The task ends normally although it was cancelled: revoke absorbs the cancellation, where a
  // token grant lets it out as CancellationError. Nothing is logged either, because giving up is
  // not a failure of the revocation.
  EXPECT_NO_THROW(run(task.value()));
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled, 1s);
  EXPECT_TRUE(logged().empty());
}

}  // namespace
}  // namespace kavori
