#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/HTTPClient.hpp"
#include "platform/URL.hpp"

namespace kavori::testing {

// One scripted answer of the test server.
struct TestReply {
  int status = 200;
  HTTPHeaders headers;
  std::string body;
  // Real time to wait before answering. Keep it tiny: only a time-out or a
  // cancellation needs it, and the server's shutdown cuts it short.
  std::chrono::milliseconds delay{0};
  // Real time between one byte of the body and the next: an answer that is
  // slow but keeps coming.
  std::chrono::milliseconds pauseBetweenBytes{0};
  // Close the connection without sending anything.
  bool closeWithoutAnswer = false;
  // After the header fields, a body without a length that never ends: it
  // keeps coming, as fast as the client takes it, until the client goes
  // away or the server stops. `body` is ignored.
  bool endlessBody = false;

  // An answer with a JSON body.
  static TestReply json(int status, std::string body);
};

// A request as the server received it.
struct ReceivedRequest {
  std::string method;
  // The path with its query, as sent.
  std::string target;
  // Every field in the order it arrived, names as written.
  HTTPHeaders headers;
  std::string body;

  std::optional<std::string> header(std::string_view name) const {
    return headerValue(headers, name);
  }
  // The fields the caller set itself: those the URL session adds to every
  // request (Host, Accept, Content-Length) are left out.
  HTTPHeaders ownHeaders() const {
    HTTPHeaders own;
    for (const auto& field : headers) {
      if (field.first != "Host" && field.first != "Accept" && field.first != "Content-Length")
        own.push_back(field);
    }
    return own;
  }
};

// An HTTP/1.1 server on 127.0.0.1 at a port of its own, running on threads
// of its own for as long as the object lives. Requests (any method, any
// path) take the scripted answers in turn; one that finds none gets 500
// "unscripted request". Each connection carries one request.
class TestHTTPServer {
 public:
  TestHTTPServer();
  ~TestHTTPServer();
  TestHTTPServer(const TestHTTPServer&) = delete;
  TestHTTPServer& operator=(const TestHTTPServer&) = delete;

  int port() const;
  // "http://127.0.0.1:<port>" followed by `path`.
  URL url(std::string_view path = "/") const;

  void enqueue(TestReply reply);
  std::vector<ReceivedRequest> received() const;
  // Waits (in real time, at most `limit`) until `count` requests have come in.
  bool waitForRequests(std::size_t count,
                       std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kavori::testing
