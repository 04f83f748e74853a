/*
 * Supplies the interceptors for authenticated GraphQL requests: the standard cache step wrapped to
 * tolerate store failures, and a newly built HTTP chain for each call.
 */
#include "GraphQLClient/AuthenticatedInterceptorProvider.hpp"

#include "GraphQLClient/AcceptLanguageInterceptor.hpp"
#include "GraphQLClient/DPoPInterceptor.hpp"
#include "GraphQLClient/HTTPStatusInterceptor.hpp"
#include "GraphQLClient/TolerantCacheInterceptor.hpp"

namespace kavori {

std::unique_ptr<GraphQLCacheInterceptor> AuthenticatedInterceptorProvider::cacheInterceptor(
    std::unique_ptr<GraphQLCacheInterceptor> standard) {
  return std::make_unique<TolerantCacheInterceptor>(std::move(standard));
}

std::vector<std::unique_ptr<HTTPInterceptor>> AuthenticatedInterceptorProvider::httpInterceptors(
    const GraphQLRequest&) {
  std::vector<std::unique_ptr<HTTPInterceptor>> chain;
  chain.reserve(3);
  chain.push_back(std::make_unique<HTTPStatusInterceptor>());
  // Run in list order, this step sees an answer before the status step does, so a 401 leaves as
  // its own error type.
  chain.push_back(std::make_unique<DPoPInterceptor>(authorization_, clock_, random_));
  // The languages are read from the host at each call, not once at construction.
  chain.push_back(std::make_unique<AcceptLanguageInterceptor>(host_->preferredLanguages()));
  return chain;
}

}  // namespace kavori
