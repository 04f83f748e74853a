#pragma once

#include <asio/awaitable.hpp>

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/HTTPClient.hpp"

namespace kavori {

class HTTPInterceptorChain;

// What follows an interceptor in its chain: the later interceptors and, at
// the end, the URL session. Cheap to copy; valid while its chain lives.
class HTTPChainRest {
 public:
  asio::awaitable<HTTPResponse> proceed(HTTPRequest request) const;

 private:
  friend class HTTPInterceptorChain;
  HTTPChainRest(const HTTPInterceptorChain* chain, std::size_t next) : chain_(chain), next_(next) {}

  const HTTPInterceptorChain* chain_;
  std::size_t next_;
};

// One step of the HTTP-level chain: it may change the request, fail instead
// of passing it on, and inspect or refuse the answer.
class HTTPInterceptor {
 public:
  virtual ~HTTPInterceptor() = default;
  virtual asio::awaitable<HTTPResponse> intercept(HTTPRequest request, HTTPChainRest rest) = 0;
};

// Interceptors in list order, the first outermost (it sees the request first
// and the answer last), in front of a URL session. One chain serves one
// request.
class HTTPInterceptorChain {
 public:
  HTTPInterceptorChain(std::vector<std::unique_ptr<HTTPInterceptor>> interceptors,
                       HTTPClient& session)
      : interceptors_(std::move(interceptors)), session_(session) {}
  HTTPInterceptorChain(const HTTPInterceptorChain&) = delete;
  HTTPInterceptorChain& operator=(const HTTPInterceptorChain&) = delete;

  asio::awaitable<HTTPResponse> send(HTTPRequest request) const;

 private:
  friend class HTTPChainRest;
  asio::awaitable<HTTPResponse> sendFrom(std::size_t index, HTTPRequest request) const;

  std::vector<std::unique_ptr<HTTPInterceptor>> interceptors_;
  HTTPClient& session_;
};

}  // namespace kavori
