#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

#include "platform/GraphQLRequest.hpp"
#include "platform/GraphQLStore.hpp"

namespace kavori {

// How the GraphQL client reaches its store for one request: a read before a
// store-first fetch, a write of a server answer when the request asks for it.
// Either may throw; what a failure means is the interceptor's business.
class GraphQLCacheInterceptor {
 public:
  virtual ~GraphQLCacheInterceptor() = default;
  virtual std::optional<nlohmann::json> read(const GraphQLRequest& request) = 0;
  virtual void write(const GraphQLRequest& request, const nlohmann::json& data) = 0;
};

// The client's own: straight to the store. A stored answer that fails the
// request's check is thrown as its failure.
class StoreCacheInterceptor final : public GraphQLCacheInterceptor {
 public:
  explicit StoreCacheInterceptor(std::shared_ptr<const GraphQLStore> store)
      : store_(std::move(store)) {}

  std::optional<nlohmann::json> read(const GraphQLRequest& request) override {
    std::optional<nlohmann::json> stored = store_->read(request);
    if (stored && request.check) request.check(*stored);
    return stored;
  }
  void write(const GraphQLRequest& request, const nlohmann::json& data) override {
    store_->write(request, data);
  }

 private:
  std::shared_ptr<const GraphQLStore> store_;
};

}  // namespace kavori
