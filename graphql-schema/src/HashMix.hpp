#pragma once

#include <cstddef>

namespace kavori::graphql {

// Folds one hash into another (the boost::hash_combine step).
inline std::size_t hashMix(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

}  // namespace kavori::graphql
