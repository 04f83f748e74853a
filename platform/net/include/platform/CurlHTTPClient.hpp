#pragma once

#include <memory>

#include "platform/Async.hpp"
#include "platform/HTTPClient.hpp"

namespace kavori {

class CurlShare;

// The URL session over libcurl. Each transfer runs on the worker pool; the
// caller resumes on its own executor. Only http and https are spoken, TLS
// peers are always verified, and a redirect is returned as the answer it is
// (a token must never be posted on to a host the caller did not name).
//
// The pool must outlive the client; a transfer abandoned by cancellation
// finishes on the pool shortly after the caller has moved on.
class CurlHTTPClient final : public HTTPClient {
 public:
  explicit CurlHTTPClient(WorkerPool& pool);
  ~CurlHTTPClient() override;
  CurlHTTPClient(const CurlHTTPClient&) = delete;
  CurlHTTPClient& operator=(const CurlHTTPClient&) = delete;

  asio::awaitable<HTTPResponse> send(HTTPRequest request) override;

 private:
  WorkerPool& pool_;
  // DNS answers and TLS sessions, shared by this client's transfers.
  std::shared_ptr<CurlShare> share_;
};

}  // namespace kavori
