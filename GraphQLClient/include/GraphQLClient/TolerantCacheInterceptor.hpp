#pragma once

#include <memory>

#include "platform/GraphQLCacheInterceptor.hpp"

namespace kavori {

// The store never costs an answer: a read that fails counts as a miss, a
// write that fails leaves the answer delivered uncached; each is logged with
// the failure's type name.
class TolerantCacheInterceptor final : public GraphQLCacheInterceptor {
 public:
  explicit TolerantCacheInterceptor(std::unique_ptr<GraphQLCacheInterceptor> base)
      : base_(std::move(base)) {}

  std::optional<nlohmann::json> read(const GraphQLRequest& request) override;
  void write(const GraphQLRequest& request, const nlohmann::json& data) override;

 private:
  std::unique_ptr<GraphQLCacheInterceptor> base_;
};

}  // namespace kavori
