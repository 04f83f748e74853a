#include "Kavori/SystemPasskeyProviderSwitch.hpp"

#include <exception>

#include "Kavori/AppLog.hpp"

namespace kavori {

SystemPasskeyProviderSwitch::SystemPasskeyProviderSwitch(
    std::shared_ptr<AppGroupCredentialIdentityStore> store,
    std::shared_ptr<ProviderSwitchWindows> windows, WorkerPool& pool)
    : store_(std::move(store)),
      windows_(std::move(windows)),
      pool_(pool),
      log_(AppLog::logger("PasskeyProviderSwitch")) {}

asio::awaitable<bool> SystemPasskeyProviderSwitch::isOn() {
  const AppGroupCredentialIdentityStore* store = store_.get();
  auto read = [store] { return store->state().isEnabled; };
  co_return co_await pool_.run(std::move(read));
}

asio::awaitable<bool> SystemPasskeyProviderSwitch::askToTurnOn() {
  const bool on = co_await isOn();
  if (on) co_return true;
  const bool allowed = co_await windows_->askToTurnOn();
  if (!allowed) co_return false;
  AppGroupCredentialIdentityStore* store = store_.get();
  auto turnOn = [store] { store->setEnabled(true); };
  try {
    co_await pool_.run(std::move(turnOn));
  } catch (const std::exception& error) {
    log_.error("provider not turned on: {} {}", {pub(errorTypeName(error)), priv(error.what())});
    co_return false;
  }
  co_return true;
}

asio::awaitable<void> SystemPasskeyProviderSwitch::openSettings() {
  co_await windows_->openSettings();
}

}  // namespace kavori
