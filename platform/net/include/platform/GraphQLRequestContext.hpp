#pragma once

#include <cstdint>
#include <optional>

namespace kavori {

// What a caller hands down with a request to the store's writes: the
// generation of the caller's session fence under which the work began, or
// nothing when it began with the fence closed.
struct GraphQLRequestContext {
  std::optional<std::uint64_t> fenceGeneration;

  bool operator==(const GraphQLRequestContext&) const = default;
};

}  // namespace kavori
