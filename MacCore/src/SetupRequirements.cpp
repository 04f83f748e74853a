#include "MacCore/SetupRequirements.hpp"

namespace kavori {

SetupRequirements::SetupRequirements(std::shared_ptr<AppAttestSupport> appAttest,
                                     MacAttestation attestation,
                                     std::shared_ptr<LocalAuthenticator> authenticator, Pause pause)
    : appAttest_(std::move(appAttest)),
      attestation_(attestation),
      authenticator_(std::move(authenticator)),
      pause_(std::move(pause)) {}

asio::awaitable<std::optional<SetupRequirements::Unmet>> SetupRequirements::unmet() const {
  if (attestation_.attests()) {
    // The service may answer no while it is still starting: it counts as
    // missing only when it says so twice.
    bool supported = co_await appAttest_->isSupported();
    if (!supported) {
      co_await pause_();
      supported = co_await appAttest_->isSupported();
    }
    if (!supported) co_return Unmet::appAttest;
  }
  const DeviceLock lock = co_await authenticator_->deviceLock();
  if (!lock.isPresent()) co_return Unmet::deviceLock;
  co_return std::nullopt;
}

}  // namespace kavori
