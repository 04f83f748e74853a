#include "platform/LocalAuthenticationServices.hpp"
#include "platform/PolkitUserVerifier.hpp"
#include "platform/SystemLAContext.hpp"

namespace kavori {

LocalAuthenticationServices LocalAuthenticationServices::system() {
  return {[] { return std::make_unique<SystemLAContext>(); },
          std::make_shared<PolkitUserVerifier>()};
}

}  // namespace kavori
