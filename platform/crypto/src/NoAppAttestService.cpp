#include "platform/NoAppAttestService.hpp"

#include "platform/DCError.hpp"

namespace kavori {

asio::awaitable<std::string> NoAppAttestService::generateKey() {
  throw DCError(DCError::featureUnsupported, "no attestation service on this system");
  co_return std::string();
}

asio::awaitable<Bytes> NoAppAttestService::attestKey(std::string, Bytes) {
  throw DCError(DCError::featureUnsupported, "no attestation service on this system");
  co_return Bytes();
}

}  // namespace kavori
