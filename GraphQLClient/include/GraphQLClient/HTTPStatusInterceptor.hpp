#pragma once

#include "platform/HTTPInterceptor.hpp"

namespace kavori {

// The outermost step: an answer whose status lies outside 200 to 299 fails
// with HTTPStatusFailure. Failures of the steps inside it pass unchanged, so
// a 401, already turned into UnauthorizedHTTPStatus, never reaches it as a
// status.
class HTTPStatusInterceptor final : public HTTPInterceptor {
 public:
  asio::awaitable<HTTPResponse> intercept(HTTPRequest request, HTTPChainRest rest) override;
};

}  // namespace kavori
