#pragma once

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <string>

#include "AppFoundation/Diagnostics.hpp"
#include "Passkeys/UnattestedPersonalPasskeyRegistration.hpp"
#include "device/DeviceClient.hpp"
#include "device/DeviceIdStore.hpp"
#include "device/DeviceMetadata.hpp"
#include "device/InstallIdStore.hpp"
#include "platform/Async.hpp"
#include "platform/Random.hpp"

namespace kavori {

// Registers this computer as a device of the signed-in person's account, and
// then the person's own passkey for it. Right after the phone sign-in, setup
// does both. Holds no state of its own; called on the core executor.
class DeviceRegistration {
 public:
  // The facts sent with a registration, read on the core executor.
  using Metadata = std::function<DeviceMetadata()>;

  // `diagnostics` hears of the personal passkey's ceremony; `random` and
  // `core` make its report.
  DeviceRegistration(std::shared_ptr<DeviceClient> devices,
                     std::shared_ptr<InstallIdStore> installIds,
                     std::shared_ptr<DeviceIdStore> deviceIds,
                     UnattestedPersonalPasskeyRegistration personalPasskey, Metadata metadata,
                     std::shared_ptr<Diagnostics> diagnostics, std::shared_ptr<RandomSource> random,
                     Executor core);

  // Sends the install identifier (made and stored first when there is none)
  // with the metadata, stores the device identifier the server assigned and
  // gives it. The first failure is thrown and what came before it stays: a
  // refused registration leaves the stored device identifier as it was, and
  // an identifier that cannot be stored is not given. Reports nothing of its
  // own: setup reports it as a step.
  asio::awaitable<std::string> registerDevice() const;

  // Registers the person's own passkey for `deviceId`, without attestation,
  // as its own ceremony: reported completed, or by its failure (a refusal as
  // refused, a cancellation as cancelled), which is then thrown unchanged.
  asio::awaitable<void> registerPersonalPasskey(std::string deviceId) const;

 private:
  std::shared_ptr<DeviceClient> devices_;
  std::shared_ptr<InstallIdStore> installIds_;
  std::shared_ptr<DeviceIdStore> deviceIds_;
  UnattestedPersonalPasskeyRegistration personalPasskey_;
  Metadata metadata_;
  std::shared_ptr<Diagnostics> diagnostics_;
  std::shared_ptr<RandomSource> random_;
  Executor core_;
};

}  // namespace kavori
