/*
 * Formats the failure as text ending in its numeric status.
 */
#include "keychain/SecureStoreError.hpp"

namespace kavori {

std::string SecureStoreError::description() const {
  return "SecureStoreError.underlying(" + std::to_string(status_) + ")";
}

}  // namespace kavori
