#pragma once

#include <memory>
#include <vector>

#include "platform/GraphQLCacheInterceptor.hpp"
#include "platform/GraphQLRequest.hpp"
#include "platform/HTTPInterceptor.hpp"

namespace kavori {

// Asked by the GraphQL client, for every request and every repetition of it,
// for that request's chain; so interceptors never carry state from one
// request to the next.
class GraphQLInterceptorProvider {
 public:
  virtual ~GraphQLInterceptorProvider() = default;

  // The cache interceptor, given the client's own (which goes to the store).
  virtual std::unique_ptr<GraphQLCacheInterceptor> cacheInterceptor(
      std::unique_ptr<GraphQLCacheInterceptor> standard) = 0;
  // The HTTP-level interceptors in chain order, the first outermost. The
  // client checks no status of its own: an answer that passes the list is
  // parsed whatever its status.
  virtual std::vector<std::unique_ptr<HTTPInterceptor>> httpInterceptors(
      const GraphQLRequest& request) = 0;
};

}  // namespace kavori
