#include "Kavori/SetupWindowSize.hpp"

#include <cmath>

namespace kavori {

SetupWindowSize SetupWindowSize::roundedUp(double width, double height) {
  return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

std::optional<SetupWindowSize> SetupWindowSize::resize(std::optional<SetupWindowSize> current,
                                                       double width, double height) {
  const SetupWindowSize wanted = roundedUp(width, height);
  if (current == wanted) return std::nullopt;
  return wanted;
}

}  // namespace kavori
