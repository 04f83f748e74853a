#pragma once

#include <asio/awaitable.hpp>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/Date.hpp"
#include "platform/GraphQLInterceptorProvider.hpp"
#include "platform/GraphQLRequest.hpp"
#include "platform/GraphQLResponse.hpp"
#include "platform/GraphQLStore.hpp"
#include "platform/HTTPClient.hpp"
#include "platform/URL.hpp"

namespace kavori {

// What each call to the GraphQL client asks of it.
struct GraphQLRequestSettings {
  // The request's idle and connect limit; nothing leaves the URL session's
  // own (60 s), so a server that stops answering fails the request, and one
  // whose answer keeps coming does not.
  std::optional<TimeInterval> timeout;
  // Offer the data of a server answer to a query to the store, from the
  // calling task. A mutation's answer is never written.
  bool writeResultsToStore = false;
};

// When a query fetch reads the store.
enum class GraphQLStorePolicy {
  // Never: one answer, from the server.
  serverOnly,
  // The store's answer first when it holds one, then always the server's.
  storeThenServer,
};

// A GraphQL client over a URL session: every operation is a POST of a JSON
// body to one endpoint, sent through the interceptor chain its provider
// gives for that request, its answer parsed as a GraphQL answer. Failures of
// the URL session and of the interceptors pass through unchanged; the
// client's own are GraphQLFetchError. Cancelling the calling task aborts the
// transfer. Safe to share between tasks.
class GraphQLClient {
 public:
  using ResponseHandler = std::function<asio::awaitable<void>(GraphQLResponse)>;

  // How the client names itself in every body's "extensions".
  static constexpr std::string_view libraryName = "kavori-platform-graphql";
  static constexpr std::string_view libraryVersion = "1.0";
  // {"clientLibrary":{"name":…,"version":…}}
  static nlohmann::ordered_json extensions();

  GraphQLClient(std::shared_ptr<HTTPClient> session, URL endpoint,
                std::shared_ptr<GraphQLInterceptorProvider> provider,
                std::shared_ptr<const GraphQLStore> store);

  const URL& endpoint() const { return endpoint_; }
  const std::shared_ptr<const GraphQLStore>& store() const { return store_; }

  // One answer from the server; the store is not read.
  asio::awaitable<GraphQLResponse> fetch(GraphQLRequest query, GraphQLRequestSettings settings);
  // Every answer the policy gives, in order, each handed to `onResponse`
  // before the next is looked for; a failure of the handler ends the fetch
  // with it.
  asio::awaitable<void> fetch(GraphQLRequest query, GraphQLStorePolicy policy,
                              GraphQLRequestSettings settings, ResponseHandler onResponse);
  asio::awaitable<GraphQLResponse> perform(GraphQLRequest mutation,
                                           GraphQLRequestSettings settings);

  // The POST that carries `request`'s body, before any interceptor, with
  // Content-Type and Accept for JSON.
  HTTPRequest httpRequest(const GraphQLRequest& request,
                          const GraphQLRequestSettings& settings) const;

 private:
  asio::awaitable<GraphQLResponse> send(const GraphQLRequest& request,
                                        const GraphQLRequestSettings& settings,
                                        GraphQLCacheInterceptor& cache);

  std::shared_ptr<HTTPClient> session_;
  URL endpoint_;
  std::shared_ptr<GraphQLInterceptorProvider> provider_;
  std::shared_ptr<const GraphQLStore> store_;
};

}  // namespace kavori
