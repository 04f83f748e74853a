#include "platform/LocalAuthenticationServices.hpp"
#include "platform/SimulatedDevice.hpp"

namespace kavori {

LocalAuthenticationServices LocalAuthenticationServices::simulated(
    const UserDirectories& directories) {
  const auto file = SimulatedDevice::defaultFile(directories);
  return {[file] { return std::make_unique<SimulatedLAContext>(file); },
          std::make_shared<SimulatedUserVerifier>(file)};
}

}  // namespace kavori
