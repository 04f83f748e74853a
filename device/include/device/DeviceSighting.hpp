#pragma once

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>

#include "device/DeviceClient.hpp"
#include "device/DeviceIdStore.hpp"
#include "platform/Async.hpp"
#include "platform/Calendar.hpp"
#include "platform/Clock.hpp"
#include "platform/Log.hpp"

namespace kavori {

// Tells the server that the registered device is in use, at most once per
// calendar day (in the calendar's time zone) and biometric-unlock value, and
// per process: what was sent lives in memory only.
//
// An actor on the core executor: call it only from there. Reports run one
// after another in the order they were made, each waiting for the one before;
// a report returns once its own sighting has ended, and cancelling its caller
// does not stop the sighting. Must outlive every report.
class DeviceSighting {
 public:
  using BiometricUnlock = std::function<asio::awaitable<std::optional<bool>>()>;

  DeviceSighting(Executor executor, std::shared_ptr<DeviceIdStore> deviceIdStore,
                 std::shared_ptr<DeviceClient> deviceClient, BiometricUnlock biometricUnlock,
                 Calendar calendar, std::shared_ptr<const Clock> clock);
  DeviceSighting(const DeviceSighting&) = delete;
  DeviceSighting& operator=(const DeviceSighting&) = delete;

  // Never throws.
  //
  // Nothing is sent without a device identifier, after the server said the
  // device does not exist (for the rest of the process), or when the last
  // successful sighting was on the same day with the same value. A failed
  // read or call is logged and makes the next report send again.
  asio::awaitable<void> report();

 private:
  struct Reported {
    Date at;
    std::optional<bool> biometricUnlock;
  };

  asio::awaitable<void> sight();

  const Executor executor_;
  const std::shared_ptr<DeviceIdStore> deviceIdStore_;
  const std::shared_ptr<DeviceClient> deviceClient_;
  const BiometricUnlock biometricUnlock_;
  const Calendar calendar_;
  const std::shared_ptr<const Clock> clock_;
  const Logger log_;

  std::optional<Reported> reported_;
  bool isDeviceNotFound_ = false;
  // The newest report's sighting; the next one waits for it.
  Task<void> inFlight_;
};

}  // namespace kavori
