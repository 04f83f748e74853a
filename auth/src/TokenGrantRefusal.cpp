#include "auth/TokenGrantRefusal.hpp"

namespace kavori {

// The server's description stays out: it is free text from outside.
std::string TokenGrantRefusal::description() const {
  std::string text = "TokenGrantRefusal (HTTP " + std::to_string(status_);
  if (error_) text += ", " + *error_;
  return text + ")";
}

}  // namespace kavori
