#pragma once

#include <asio/awaitable.hpp>

#include <memory>
#include <optional>

#include "MacCore/AppAttestSupport.hpp"
#include "MacCore/MacAttestation.hpp"
#include "MacCore/Pause.hpp"
#include "device-lock/LocalAuthenticator.hpp"

namespace kavori {

// Whether this computer can be set up at all: App Attest where passkeys are
// attested, and a device lock. Immutable.
class SetupRequirements {
 public:
  enum class Unmet { appAttest, deviceLock };

  // `pause` is the wait before App Attest is asked a second time.
  SetupRequirements(std::shared_ptr<AppAttestSupport> appAttest, MacAttestation attestation,
                    std::shared_ptr<LocalAuthenticator> authenticator, Pause pause);

  // The first requirement that is not met, or nothing when the computer can
  // be set up. App Attest counts as missing only when it answers no twice,
  // with the pause between; it is not asked at all where passkeys go
  // unattested, and the device lock is not asked once it is missing. Reports
  // nothing; never throws.
  asio::awaitable<std::optional<Unmet>> unmet() const;

 private:
  std::shared_ptr<AppAttestSupport> appAttest_;
  MacAttestation attestation_;
  std::shared_ptr<LocalAuthenticator> authenticator_;
  Pause pause_;
};

}  // namespace kavori
