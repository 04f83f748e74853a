#include "platform/POSIXError.hpp"

#include <cstring>

namespace kavori {

POSIXError POSIXError::fromErrno(int errnoValue) {
  return POSIXError(errnoValue > 0 && ::strerrorname_np(errnoValue) != nullptr ? errnoValue : EIO);
}

std::string POSIXError::description() const {
  const char* name = ::strerrorname_np(code_);
  const char* text = ::strerrordesc_np(code_);
  if (!name || !text) return "POSIX error " + std::to_string(code_);
  return std::string(name) + ": " + text;
}

}  // namespace kavori
