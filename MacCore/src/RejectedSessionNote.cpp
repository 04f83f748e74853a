/*
 * Keeps one session thumbprint in the defaults; leaving another replaces it, and a write or
 * removal that throws is ignored, so the caller carries on.
 */
#include "MacCore/RejectedSessionNote.hpp"

#include <exception>

namespace kavori {

std::optional<std::string> RejectedSessionNote::session() const {
  return defaults_->string(std::string(key));
}

void RejectedSessionNote::leave(const std::string& thumbprint) const {
  try {
    defaults_->set(std::string(key), PlistValue(thumbprint));
  } catch (const std::exception&) {
  }
}

void RejectedSessionNote::clear() const {
  try {
    defaults_->remove(std::string(key));
  } catch (const std::exception&) {
  }
}

}  // namespace kavori
