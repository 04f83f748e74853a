#pragma once

#include <memory>
#include <string>
#include <vector>

#include "AppFoundation/OneAtATime.hpp"
#include "Passkeys/DevicePasskeyMinter.hpp"
#include "Passkeys/PasskeyRegistration.hpp"
#include "platform/Random.hpp"
#include "testing/InMemoryDeviceKeyStore.hpp"
#include "testing/ScriptedAppAttestProvider.hpp"
#include "testing/ScriptedPasskeyRegistrationAPI.hpp"
#include "testing/ScriptedPersonalPasskeyAPI.hpp"

namespace kavori::testing {

// One registration over scripted servers, scripted App Attest and keys in
// memory, all writing one journal of their calls in arrival order.
struct RegistrationRig {
  RegistrationRig() {
    keys->journal = &journal;
    server->journal = &journal;
    personalServer->journal = &journal;
  }
  RegistrationRig(const RegistrationRig&) = delete;
  RegistrationRig& operator=(const RegistrationRig&) = delete;

  std::vector<std::string> journal;
  std::shared_ptr<InMemoryDeviceKeyStore> keys = std::make_shared<InMemoryDeviceKeyStore>();
  std::shared_ptr<ScriptedAppAttestProvider> appAttest =
      std::make_shared<ScriptedAppAttestProvider>();
  std::shared_ptr<ScriptedPasskeyRegistrationAPI> server =
      std::make_shared<ScriptedPasskeyRegistrationAPI>();
  std::shared_ptr<ScriptedPersonalPasskeyAPI> personalServer =
      std::make_shared<ScriptedPersonalPasskeyAPI>();
  std::shared_ptr<RandomSource> random = std::make_shared<SystemRandom>();
  std::shared_ptr<OneAtATime> turns = std::make_shared<OneAtATime>();
  PasskeyRegistration registration{server, personalServer,
                                   DevicePasskeyMinter(keys, appAttest, random), turns};
};

}  // namespace kavori::testing
