#pragma once

#include <asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Bytes.hpp"
#include "platform/Date.hpp"
#include "platform/URL.hpp"

namespace kavori {

// Header fields in the order they stand on the wire. Names keep the case they
// were given; lookups compare them case-insensitively, as HTTP does.
using HTTPHeaders = std::vector<std::pair<std::string, std::string>>;

// The value of the first field named `name` (any letter case), if any.
std::optional<std::string> headerValue(const HTTPHeaders& headers, std::string_view name);

struct HTTPRequest {
  // The URL loading system's default time-out interval.
  static constexpr TimeInterval defaultTimeout = 60;
  // Far above any answer read here (a GraphQL answer, a token, a feed): an
  // answer may keep streaming for as long as it likes without ever going
  // idle, so only a bound on its bytes keeps its memory bounded.
  static constexpr std::size_t defaultMaximumResponseLength = 4 * 1024 * 1024;

  HTTPRequest(std::string method, URL url) : method(std::move(method)), url(std::move(url)) {}

  std::string method;
  URL url;
  HTTPHeaders headers;
  Bytes body;
  // How long the exchange may go without a byte sent or received (and how
  // long connecting may take) before it fails as timed out: an idle limit,
  // so a slow answer that keeps coming is no time-out.
  TimeInterval timeout = defaultTimeout;
  // The most bytes of answer (header fields and body together) the exchange
  // takes; a longer one fails as dataLengthExceedsMaximum.
  std::size_t maximumResponseLength = defaultMaximumResponseLength;

  // Sets a field, replacing every earlier one of the same name (in place of
  // the first, so the order of the others stays).
  void setHeader(std::string_view name, std::string value);
  std::optional<std::string> header(std::string_view name) const {
    return headerValue(headers, name);
  }
};

// A complete HTTP answer, whatever its status: 3xx included, as redirects are
// never followed.
struct HTTPResponse {
  std::int64_t status = 0;
  HTTPHeaders headers;
  Bytes body;

  std::optional<std::string> header(std::string_view name) const {
    return headerValue(headers, name);
  }
};

// The URL session: sends one request and waits for its whole answer.
//
// A failure to get an answer throws URLError with the URL error domain's code
// (timedOut when the peer stayed silent for the request's time-out,
// dataLengthExceedsMaximum for an answer longer than the request's maximum
// response length). When the calling task is
// cancelled the transfer is aborted and the call throws CancellationError.
class HTTPClient {
 public:
  virtual ~HTTPClient() = default;
  virtual asio::awaitable<HTTPResponse> send(HTTPRequest request) = 0;
};

}  // namespace kavori
