#include "platform/DCError.hpp"

namespace kavori {

std::string DCError::description() const {
  std::string text = Error::description();
  if (!detail_.empty()) text += ": " + detail_;
  return text;
}

}  // namespace kavori
