#include "platform/GraphQLClient.hpp"

#include "platform/GraphQLCacheInterceptor.hpp"
#include "platform/HTTPInterceptor.hpp"

namespace kavori {
namespace {

// Only a clean answer is kept: data, no error, and data the request's check
// accepts.
bool isKept(const GraphQLRequest& request, const GraphQLResponse& response) {
  if (!response.data || !response.errors.empty()) return false;
  if (!request.check) return true;
  try {
    request.check(*response.data);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace

GraphQLClient::GraphQLClient(std::shared_ptr<HTTPClient> session, URL endpoint,
                             std::shared_ptr<GraphQLInterceptorProvider> provider,
                             std::shared_ptr<const GraphQLStore> store)
    : session_(std::move(session)),
      endpoint_(std::move(endpoint)),
      provider_(std::move(provider)),
      store_(std::move(store)) {}

nlohmann::ordered_json GraphQLClient::extensions() {
  nlohmann::ordered_json library = nlohmann::ordered_json::object();
  library["name"] = std::string(libraryName);
  library["version"] = std::string(libraryVersion);
  nlohmann::ordered_json extensions = nlohmann::ordered_json::object();
  extensions["clientLibrary"] = std::move(library);
  return extensions;
}

HTTPRequest GraphQLClient::httpRequest(const GraphQLRequest& request,
                                       const GraphQLRequestSettings& settings) const {
  HTTPRequest http("POST", endpoint_);
  http.setHeader("Content-Type", "application/json");
  http.setHeader("Accept", "application/graphql-response+json, application/json");
  http.body = bytesOf(request.body);
  if (settings.timeout) http.timeout = *settings.timeout;
  return http;
}

asio::awaitable<GraphQLResponse> GraphQLClient::send(const GraphQLRequest& request,
                                                     const GraphQLRequestSettings& settings,
                                                     GraphQLCacheInterceptor& cache) {
  const HTTPInterceptorChain chain(provider_->httpInterceptors(request), *session_);
  const HTTPResponse answer = co_await chain.send(httpRequest(request, settings));
  GraphQLResponse response = GraphQLResponse::parse(answer.body);
  if (settings.writeResultsToStore && request.type == GraphQLOperationType::query &&
      isKept(request, response)) {
    cache.write(request, *response.data);
  }
  co_return response;
}

asio::awaitable<GraphQLResponse> GraphQLClient::fetch(GraphQLRequest query,
                                                      GraphQLRequestSettings settings) {
  const auto cache = provider_->cacheInterceptor(std::make_unique<StoreCacheInterceptor>(store_));
  co_return co_await send(query, settings, *cache);
}

asio::awaitable<void> GraphQLClient::fetch(GraphQLRequest query, GraphQLStorePolicy policy,
                                           GraphQLRequestSettings settings,
                                           ResponseHandler onResponse) {
  const auto cache = provider_->cacheInterceptor(std::make_unique<StoreCacheInterceptor>(store_));
  if (policy == GraphQLStorePolicy::storeThenServer) {
    if (auto stored = cache->read(query)) {
      GraphQLResponse response;
      response.data = std::move(*stored);
      response.source = GraphQLResponseSource::store;
      co_await onResponse(std::move(response));
    }
  }
  GraphQLResponse response = co_await send(query, settings, *cache);
  co_await onResponse(std::move(response));
}

asio::awaitable<GraphQLResponse> GraphQLClient::perform(GraphQLRequest mutation,
                                                        GraphQLRequestSettings settings) {
  const auto cache = provider_->cacheInterceptor(std::make_unique<StoreCacheInterceptor>(store_));
  co_return co_await send(mutation, settings, *cache);
}

}  // namespace kavori
