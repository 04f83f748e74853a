#pragma once

#include <memory>

#include "auth/RequestAuthorization.hpp"
#include "platform/Clock.hpp"
#include "platform/GraphQLInterceptorProvider.hpp"
#include "platform/HostInfo.hpp"
#include "platform/Random.hpp"

namespace kavori {

// Every request's chain, made new for each attempt: the tolerant store around
// the client's own, then HTTPStatusInterceptor, DPoPInterceptor and
// AcceptLanguageInterceptor (with the languages as they are at that moment).
class AuthenticatedInterceptorProvider final : public GraphQLInterceptorProvider {
 public:
  AuthenticatedInterceptorProvider(std::shared_ptr<RequestAuthorization> authorization,
                                   std::shared_ptr<const Clock> clock,
                                   std::shared_ptr<RandomSource> random,
                                   std::shared_ptr<const HostInfo> host)
      : authorization_(std::move(authorization)),
        clock_(std::move(clock)),
        random_(std::move(random)),
        host_(std::move(host)) {}

  std::unique_ptr<GraphQLCacheInterceptor> cacheInterceptor(
      std::unique_ptr<GraphQLCacheInterceptor> standard) override;
  std::vector<std::unique_ptr<HTTPInterceptor>> httpInterceptors(
      const GraphQLRequest& request) override;

 private:
  std::shared_ptr<RequestAuthorization> authorization_;
  std::shared_ptr<const Clock> clock_;
  std::shared_ptr<RandomSource> random_;
  std::shared_ptr<const HostInfo> host_;
};

}  // namespace kavori
