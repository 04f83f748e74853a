#pragma once

#include <asio/awaitable.hpp>

#include <memory>
#include <string>

#include "Passkeys/DeviceKeyStore.hpp"
#include "Passkeys/PasskeyRegistration.hpp"
#include "Passkeys/PersonalPasskeyAPI.hpp"
#include "Passkeys/RegisteredPersonalPasskey.hpp"
#include "platform/Random.hpp"

namespace kavori {

// Registers the person's own passkey for this device, without App Attest,
// through a registration whose runner is its own: two registrations through
// one object prepare one after the other, and registrations elsewhere never
// wait for them. Its professional calls all fail. A plain value.
class UnattestedPersonalPasskeyRegistration {
 public:
  UnattestedPersonalPasskeyRegistration(std::shared_ptr<PersonalPasskeyAPI> personal,
                                        std::shared_ptr<DeviceKeyStore> keyStore,
                                        std::shared_ptr<RandomSource> random);

  // The personal kind through the registration: every failure of sending
  // discards the new key, and the one key left afterwards is that of an
  // answer naming the minted credential id. Nothing is kept of the answer.
  asio::awaitable<RegisteredPersonalPasskey> registerPasskey(std::string deviceId) const;

  const PasskeyRegistration& registration() const { return registration_; }

 private:
  PasskeyRegistration registration_;
};

}  // namespace kavori
