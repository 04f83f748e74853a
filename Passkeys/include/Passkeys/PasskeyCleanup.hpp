#pragma once

#include <asio/awaitable.hpp>

#include <memory>

#include "AppFoundation/Diagnostics.hpp"
#include "Passkeys/DeviceKeyStore.hpp"
#include "Passkeys/PasskeyIdentityStore.hpp"
#include "Passkeys/SystemCredentialIdentityStore.hpp"
#include "platform/Log.hpp"

namespace kavori {

// Erases everything the computer holds for device passkeys: every key, the
// rows in the app group and the system's list, in that order, each step
// awaited before the next. Never fails: a step that fails is logged (the
// system list's failure not even that) and the next runs all the same; only a
// failed key deletion is reported, as the fact that keys were kept. A plain
// value; copies share the stores.
class PasskeyCleanup {
 public:
  PasskeyCleanup(std::shared_ptr<DeviceKeyStore> keyStore,
                 std::shared_ptr<PasskeyIdentityStore> identityStore,
                 std::shared_ptr<SystemCredentialIdentityStore> systemCredentialStore,
                 std::shared_ptr<Diagnostics> diagnostics);

  asio::awaitable<void> clear() const;

 private:
  std::shared_ptr<DeviceKeyStore> keyStore_;
  std::shared_ptr<PasskeyIdentityStore> identityStore_;
  std::shared_ptr<SystemCredentialIdentityStore> systemCredentialStore_;
  std::shared_ptr<Diagnostics> diagnostics_;
  Logger logger_;
};

}  // namespace kavori
