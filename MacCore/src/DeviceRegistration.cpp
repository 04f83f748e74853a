#include "MacCore/DeviceRegistration.hpp"

#include <exception>

#include "AppFoundation/CeremonyReport.hpp"

namespace kavori {

DeviceRegistration::DeviceRegistration(std::shared_ptr<DeviceClient> devices,
                                       std::shared_ptr<InstallIdStore> installIds,
                                       std::shared_ptr<DeviceIdStore> deviceIds,
                                       UnattestedPersonalPasskeyRegistration personalPasskey,
                                       Metadata metadata, std::shared_ptr<Diagnostics> diagnostics,
                                       std::shared_ptr<RandomSource> random, Executor core)
    : devices_(std::move(devices)),
      installIds_(std::move(installIds)),
      deviceIds_(std::move(deviceIds)),
      personalPasskey_(std::move(personalPasskey)),
      metadata_(std::move(metadata)),
      diagnostics_(std::move(diagnostics)),
      random_(std::move(random)),
      core_(std::move(core)) {}

asio::awaitable<std::string> DeviceRegistration::registerDevice() const {
  std::string installId = co_await installIds_->installId();
  DeviceMetadata metadata = metadata_();
  const std::string deviceId =
      co_await devices_->registerDevice(std::move(installId), std::move(metadata));
  co_await deviceIds_->setDeviceId(deviceId);
  co_return deviceId;
}

asio::awaitable<void> DeviceRegistration::registerPersonalPasskey(std::string deviceId) const {
  CeremonyReport report(Ceremony::personalPasskeyRegistration, diagnostics_, *random_, core_);
  std::exception_ptr failure;
  try {
    co_await personalPasskey_.registerPasskey(std::move(deviceId));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    report.failed(failure);
    std::rethrow_exception(failure);
  }
  report.completed();
}

}  // namespace kavori
