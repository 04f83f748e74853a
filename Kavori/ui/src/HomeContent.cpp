#include "Kavori/HomeContent.hpp"

namespace kavori {

HomeContent HomeContent::of(bool hasRows, std::optional<EmptyList> emptyList) {
  if (hasRows) return {Kind::list, std::nullopt};
  if (emptyList) return {Kind::empty, emptyList};
  return {Kind::nothing, std::nullopt};
}

}  // namespace kavori
