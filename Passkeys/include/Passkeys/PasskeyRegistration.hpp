#pragma once

#include <asio/awaitable.hpp>

#include <memory>
#include <string>

#include "AppFoundation/OneAtATime.hpp"
#include "Passkeys/DevicePasskeyMinter.hpp"
#include "Passkeys/PasskeyKind.hpp"
#include "Passkeys/PasskeyRegistrationAPI.hpp"
#include "Passkeys/PersonalPasskeyAPI.hpp"
#include "Passkeys/PreparedRegistration.hpp"

namespace kavori {

// Registers new device passkeys with the server: a challenge, a key minted
// for it (attested when the minter attests), the answer, and the fate of the
// new key when the answer is not the one expected.
//
// Preparations (challenge and minting, which asks App Attest) take turns in
// `appAttestTurns`, first come first served, across every copy and every
// registration that shares the runner; submissions are not serialized. A
// plain value: copies share the runner and the ports. Must outlive the
// operations it starts. `Result` is Passkey or RegisteredPersonalPasskey.
class PasskeyRegistration {
 public:
  PasskeyRegistration(std::shared_ptr<PasskeyRegistrationAPI> professional,
                      std::shared_ptr<PersonalPasskeyAPI> personal, DevicePasskeyMinter minter,
                      std::shared_ptr<OneAtATime> appAttestTurns);

  // In a turn of the runner: asks for a challenge, decodes it (a challenge
  // that is not base64url throws PasskeyRegistrationError::malformedChallenge
  // before any key is made) and mints for it. Failures pass on; the minter
  // leaves no key behind when it fails.
  template <class Result>
  asio::awaitable<PreparedRegistration<Result>> prepare(PasskeyKind<Result> kind,
                                                        std::string deviceId) const;

  // Sends once and returns the server's answer. The new key stays when the
  // answer names it; it is deleted when the answer names another credential
  // (whose answer is still returned), on any PasskeyRegistrationError, and on
  // any other failure unless the kind keeps unanswered keys. A first
  // challengeExpired prepares and sends once more, and that attempt is
  // final. A failed deletion is only logged.
  template <class Result>
  asio::awaitable<Result> submit(PreparedRegistration<Result> prepared) const;

  // prepare, then submit; nothing is sent when preparing fails.
  template <class Result>
  asio::awaitable<Result> registerPasskey(PasskeyKind<Result> kind, std::string deviceId) const;

  const std::shared_ptr<PasskeyRegistrationAPI>& professional() const { return professional_; }
  const std::shared_ptr<PersonalPasskeyAPI>& personal() const { return personal_; }
  const DevicePasskeyMinter& minter() const { return minter_; }
  const std::shared_ptr<OneAtATime>& appAttestTurns() const { return appAttestTurns_; }

 private:
  template <class Result>
  asio::awaitable<Result> sendOnce(const PreparedRegistration<Result>& prepared) const;

  std::shared_ptr<PasskeyRegistrationAPI> professional_;
  std::shared_ptr<PersonalPasskeyAPI> personal_;
  DevicePasskeyMinter minter_;
  std::shared_ptr<OneAtATime> appAttestTurns_;
};

}  // namespace kavori
