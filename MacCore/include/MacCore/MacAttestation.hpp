#pragma once

#include <cstdint>
#include <optional>

#include "AppFoundation/UnattestedReason.hpp"

namespace kavori {

// Whether this computer's device passkeys carry an App Attest attestation:
// decided once, by the composition, from the running system.
class MacAttestation {
 public:
  enum class Case { appAttest, unattested };

  static MacAttestation appAttest() { return MacAttestation(Case::appAttest, std::nullopt); }
  static MacAttestation unattested(UnattestedReason reason) {
    return MacAttestation(Case::unattested, reason);
  }

  // macOS 27 is the first that attests; below it passkeys go unattested.
  static MacAttestation on(std::int64_t macOSMajor) {
    return macOSMajor < 27 ? unattested(UnattestedReason::macOSBelow27) : appAttest();
  }
  // A system without any App Attest service (every Linux system) mints as a
  // Mac below the first attesting version does: under the one reason that
  // the reports and the server know.
  static MacAttestation withoutAppAttestService() {
    return unattested(UnattestedReason::macOSBelow27);
  }

  Case kind() const { return kind_; }
  bool attests() const { return kind_ == Case::appAttest; }
  // Why passkeys go unattested; nothing when they are attested.
  std::optional<UnattestedReason> reason() const { return reason_; }

  bool operator==(const MacAttestation&) const = default;

 private:
  MacAttestation(Case kind, std::optional<UnattestedReason> reason)
      : kind_(kind), reason_(reason) {}

  Case kind_;
  std::optional<UnattestedReason> reason_;
};

}  // namespace kavori
