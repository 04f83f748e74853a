#include "GraphQLClient/TolerantCacheInterceptor.hpp"

#include "AppFoundation/Log.hpp"
#include "platform/Error.hpp"

namespace kavori {

std::optional<nlohmann::json> TolerantCacheInterceptor::read(const GraphQLRequest& request) {
  try {
    return base_->read(request);
  } catch (...) {
    Log::logger("graphql").error("cache read failed ({}) — treating as a miss",
                                 {pub(errorTypeName(std::current_exception()))});
    return std::nullopt;
  }
}

void TolerantCacheInterceptor::write(const GraphQLRequest& request, const nlohmann::json& data) {
  try {
    base_->write(request, data);
  } catch (...) {
    Log::logger("graphql").error("cache write failed ({}) — response delivered uncached",
                                 {pub(errorTypeName(std::current_exception()))});
  }
}

}  // namespace kavori
