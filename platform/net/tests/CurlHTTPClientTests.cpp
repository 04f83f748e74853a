#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/io_context.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/CurlHTTPClient.hpp"
#include "platform/Error.hpp"
#include "testing/Async.hpp"
#include "testing/TestHTTPServer.hpp"

namespace kavori {
namespace {

using namespace std::chrono_literals;
using testing::ReceivedRequest;
using testing::runAsync;
using testing::TestHTTPServer;
using testing::TestReply;

using Elapsed = std::chrono::steady_clock;

std::int64_t urlErrorCode(const std::function<void()>& call) {
  try {
    call();
  } catch (const URLError& error) {
    EXPECT_EQ(error.errorObject()->domain, "NSURLErrorDomain");
    return error.code();
  }
  ADD_FAILURE() << "no URLError";
  return 0;
}

// A port on 127.0.0.1 that nothing listens on.
int closedPort() {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(socket, reinterpret_cast<sockaddr*>(&address), length);
  ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(socket);
  return ntohs(address.sin_port);
}

class CurlHTTPClientTest : public ::testing::Test {
 protected:
  HTTPResponse send(HTTPRequest request) { return runAsync(io, client->send(std::move(request))); }

  asio::io_context io;
  std::optional<WorkerPool> pool{std::in_place, 2};
  std::optional<CurlHTTPClient> client{std::in_place, *pool};
  TestHTTPServer server;
};

TEST_F(CurlHTTPClientTest, SendsTheRequestAsGivenAndReturnsTheWholeAnswer) {
  TestReply reply;
  reply.status = 201;
  reply.headers = {
      {"X-Second", "2"}, {"X-First", "1"}, {"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}};
  reply.body = std::string("binary\0body", 11);
  server.enqueue(reply);

  HTTPRequest request("POST", server.url("/connect/token?x=1"));
  request.headers = {{"Zeta", "last letter"},
                     {"Content-Type", "application/x-www-form-urlencoded"},
                     {"DPoP", "a.b.c"},
                     {"Alpha", "first letter"}};
  request.body = bytesOf("a=x%20y&b=1");
  const HTTPResponse response = send(request);

  EXPECT_EQ(response.status, 201);
  EXPECT_EQ(textOf(response.body), std::string("binary\0body", 11));
  HTTPHeaders scripted;
  for (const auto& field : response.headers) {
    if (field.first.starts_with("X-") || field.first == "Set-Cookie") scripted.push_back(field);
  }
  EXPECT_EQ(scripted, reply.headers);
  EXPECT_EQ(response.header("x-first"), "1");

  const auto received = server.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].target, "/connect/token?x=1");
  EXPECT_EQ(received[0].body, "a=x%20y&b=1");
  EXPECT_EQ(received[0].ownHeaders(), request.headers)
      << "the caller's fields in its order, and nothing else of libcurl's own";
}

TEST_F(CurlHTTPClientTest, AddsNoContentTypeOfItsOwnAndSendsEmptyFieldsAndEmptyBodies) {
  server.enqueue(TestReply{});
  server.enqueue(TestReply{});
  HTTPRequest withBody("POST", server.url("/a"));
  withBody.headers = {{"X-Empty", ""}};
  withBody.body = bytesOf("plain");
  send(withBody);
  send(HTTPRequest("POST", server.url("/b")));

  const auto received = server.received();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].header("Content-Type"), std::nullopt);
  EXPECT_EQ(received[0].header("X-Empty"), "");
  EXPECT_EQ(received[0].body, "plain");
  EXPECT_EQ(received[1].method, "POST");
  EXPECT_EQ(received[1].body, "");
  EXPECT_EQ(received[1].header("Content-Length"), "0");
}

TEST_F(CurlHTTPClientTest, ARedirectIsAnAnswerAndIsNotFollowed) {
  TestReply redirect;
  redirect.status = 307;
  redirect.headers = {{"Location", server.url("/elsewhere").absoluteString()}};
  server.enqueue(redirect);
  server.enqueue(TestReply{});

  HTTPRequest request("POST", server.url("/connect/token"));
  request.body = bytesOf("refresh_token=secret");
  const HTTPResponse response = send(request);

  EXPECT_EQ(response.status, 307);
  EXPECT_EQ(response.header("Location"), server.url("/elsewhere").absoluteString());
  EXPECT_EQ(server.received().size(), 1u) << "the token must not be posted on";
}

TEST_F(CurlHTTPClientTest, ErrorStatusesAreAnswers) {
  for (const int status : {400, 404, 500, 502, 503}) {
    SCOPED_TRACE(status);
    TestReply reply;
    reply.status = status;
    reply.body = "<html>Bad Gateway</html>";
    server.enqueue(reply);
    const HTTPResponse response = send(HTTPRequest("GET", server.url("/")));
    EXPECT_EQ(response.status, status);
    EXPECT_EQ(textOf(response.body), "<html>Bad Gateway</html>");
  }
}

TEST_F(CurlHTTPClientTest, AnAnswerSlowerThanTheTimeOutFailsAsTimedOut) {
  TestReply slow;
  slow.delay = 300ms;
  server.enqueue(slow);
  HTTPRequest request("POST", server.url("/connect/token"));
  request.timeout = 0.1;

  EXPECT_EQ(urlErrorCode([&] { send(request); }), URLError::timedOut);
}

TEST_F(CurlHTTPClientTest, TheTimeOutIsIdleTimeSoASlowAnswerThatKeepsComingArrivesWhole) {
  // Ten bytes a tenth of a second apart: a second in all, never silent for
  // the half second allowed.
  TestReply trickle;
  trickle.body = "0123456789";
  trickle.pauseBetweenBytes = 100ms;
  server.enqueue(trickle);
  HTTPRequest request("GET", server.url("/slow"));
  request.timeout = 0.5;
  const HTTPResponse response = send(request);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(textOf(response.body), "0123456789");

  // A server that answers nothing at all still times out.
  TestReply silent;
  silent.delay = 2s;
  server.enqueue(silent);
  request.timeout = 0.2;
  EXPECT_EQ(urlErrorCode([&] { send(request); }), URLError::timedOut);
}

// An answer that keeps coming never goes idle: only its length stops it,
// whether announced up front or reached as it streams.
TEST_F(CurlHTTPClientTest, AnAnswerLongerThanTheRequestAllowsFailsAsTooLong) {
  TestReply endless;
  endless.endlessBody = true;
  server.enqueue(endless);
  EXPECT_EQ(urlErrorCode([&] { send(HTTPRequest("GET", server.url("/stream"))); }),
            URLError::dataLengthExceedsMaximum);

  TestReply announced;
  announced.body = std::string(2000, 'x');
  server.enqueue(announced);
  HTTPRequest small("GET", server.url("/announced"));
  small.maximumResponseLength = 1000;
  EXPECT_EQ(urlErrorCode([&] { send(small); }), URLError::dataLengthExceedsMaximum);

  // Within the bound, the same answer arrives whole.
  server.enqueue(announced);
  HTTPRequest roomy("GET", server.url("/announced"));
  roomy.maximumResponseLength = 4000;
  EXPECT_EQ(send(roomy).body, bytesOf(std::string(2000, 'x')));
}

TEST_F(CurlHTTPClientTest, TransportFailuresCarryTheURLErrorDomainsCodes) {
  TestReply hangUp;
  hangUp.closeWithoutAnswer = true;
  server.enqueue(hangUp);
  EXPECT_EQ(urlErrorCode([&] { send(HTTPRequest("POST", server.url("/"))); }),
            URLError::networkConnectionLost);

  const auto refused = *URL::parse("http://127.0.0.1:" + std::to_string(closedPort()) + "/");
  EXPECT_EQ(urlErrorCode([&] { send(HTTPRequest("GET", refused)); }),
            URLError::cannotConnectToHost);

  // TLS towards a server that speaks plain HTTP: the handshake fails.
  const auto tls = *URL::parse("https://127.0.0.1:" + std::to_string(server.port()) + "/");
  EXPECT_EQ(urlErrorCode([&] { send(HTTPRequest("GET", tls)); }), URLError::secureConnectionFailed);

  const auto ftp = *URL::parse("ftp://127.0.0.1:" + std::to_string(server.port()) + "/");
  EXPECT_EQ(urlErrorCode([&] { send(HTTPRequest("GET", ftp)); }), URLError::unsupportedURL);
}

TEST_F(CurlHTTPClientTest, AFieldWithALineBreakIsNotSent) {
  HTTPRequest request("GET", server.url("/"));
  request.headers = {{"Authorization", "DPoP token\r\nX-Injected: 1"}};
  EXPECT_THROW(send(request), URLError);
  EXPECT_TRUE(server.received().empty());
}

TEST_F(CurlHTTPClientTest, CancellingTheCallerAbortsTheTransferPromptly) {
  TestReply slow;
  slow.delay = 3s;
  server.enqueue(slow);
  auto task =
      Task<HTTPResponse>::spawn(io.get_executor(), [this]() -> asio::awaitable<HTTPResponse> {
        co_return co_await client->send(HTTPRequest("POST", server.url("/connect/token")));
      });
  testing::drain(io);
  ASSERT_TRUE(server.waitForRequests(1));

  const auto cancelled = Elapsed::now();
  task.cancel();
  EXPECT_THROW(runAsync(io, task.value()), CancellationError);
  EXPECT_LT(Elapsed::now() - cancelled, 1s);

  // The pool thread is free again: joining the pool waits for no transfer.
  client.reset();
  pool.reset();
  EXPECT_LT(Elapsed::now() - cancelled, 1s);
}

TEST_F(CurlHTTPClientTest, ATaskCancelledBeforeSendingSendsNothing) {
  auto task =
      Task<HTTPResponse>::spawn(io.get_executor(), [this]() -> asio::awaitable<HTTPResponse> {
        co_return co_await client->send(HTTPRequest("GET", server.url("/")));
      });
  task.cancel();
  EXPECT_THROW(runAsync(io, task.value()), CancellationError);
  EXPECT_TRUE(server.received().empty());
}

}  // namespace
}  // namespace kavori
