#include "device/DeviceSighting.hpp"

#include <typeinfo>

#include "AppFoundation/Log.hpp"

namespace kavori {
DeviceSighting::DeviceSighting(Executor executor, std::shared_ptr<DeviceIdStore> deviceIdStore,
                               std::shared_ptr<DeviceClient> deviceClient,
                               BiometricUnlock biometricUnlock, Calendar calendar,
                               std::shared_ptr<const Clock> clock)
    : executor_(std::move(executor)),
      deviceIdStore_(std::move(deviceIdStore)),
      deviceClient_(std::move(deviceClient)),
      biometricUnlock_(std::move(biometricUnlock)),
      calendar_(std::move(calendar)),
      clock_(std::move(clock)),
      log_(Log::logger("DeviceSighting")) {}

asio::awaitable<void> DeviceSighting::report() {
  // Taking the previous sighting and putting this one in its place happen
  // without a suspension between them, so the order of calls is the order of
  // sightings.
  auto sighting = [this, previous = inFlight_]() -> asio::awaitable<void> {
    if (previous) co_await previous.value();
    co_await sight();
  };
  const Task<void> task = Task<void>::spawn(executor_, std::move(sighting));
  inFlight_ = task;
  // Waiting does not tie the sighting to this caller: a cancelled caller
  // still waits here, and its sighting runs to its end.
  co_await task.value();
}

asio::awaitable<void> DeviceSighting::sight() {
  if (isDeviceNotFound_) co_return;
  std::exception_ptr failure;
  try {
    const std::optional<std::string> deviceId = co_await deviceIdStore_->deviceId();
    if (!deviceId) co_return;
    const std::optional<bool> value = co_await biometricUnlock_();
    if (reported_ && reported_->biometricUnlock == value &&
        calendar_.isDateInSameDay(reported_->at, clock_->now())) {
      co_return;
    }
    co_await deviceClient_->markSeen(*deviceId, value);
    // The day counts from when the server took it.
    reported_ = Reported{clock_->now(), value};
    co_return;
  } catch (const MarkDeviceSeenError&) {
    // The server will not know this device again in this process.
    isDeviceNotFound_ = true;
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  reported_.reset();
  const std::string type = errorTypeName(failure);
  const std::string text = errorDescription(failure);
  log_.error("markSeen failed: {}: {}", {pub(type), priv(text)});
}

}  // namespace kavori
