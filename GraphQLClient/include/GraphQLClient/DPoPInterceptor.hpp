#pragma once

#include <memory>

#include "auth/RequestAuthorization.hpp"
#include "platform/Clock.hpp"
#include "platform/HTTPInterceptor.hpp"
#include "platform/Random.hpp"

namespace kavori {

// Binds every attempt to the session key: asks the session owner for a token
// (afresh on every attempt), sends it as "Authorization: DPoP <token>" with a
// new proof in "DPoP" that covers the method, the URL and the token's hash,
// and turns a 401 answer into UnauthorizedHTTPStatus.
//
// Nothing is sent without a token: no session fails with
// GraphQLClientError::unauthenticated, a token not available now or a key that
// does not sign with GraphQLClientError::transport.
class DPoPInterceptor final : public HTTPInterceptor {
 public:
  DPoPInterceptor(std::shared_ptr<RequestAuthorization> authorization,
                  std::shared_ptr<const Clock> clock, std::shared_ptr<RandomSource> random)
      : authorization_(std::move(authorization)),
        clock_(std::move(clock)),
        random_(std::move(random)) {}

  asio::awaitable<HTTPResponse> intercept(HTTPRequest request, HTTPChainRest rest) override;

 private:
  std::shared_ptr<RequestAuthorization> authorization_;
  std::shared_ptr<const Clock> clock_;
  std::shared_ptr<RandomSource> random_;
};

}  // namespace kavori
