#include "Kavori/QuickProviderSwitchWindows.hpp"

#include "Kavori/StandInWindowError.hpp"
#include "ProviderSwitchWindowsGui.hpp"

namespace kavori {

QuickProviderSwitchWindows::QuickProviderSwitchWindows(
    std::shared_ptr<AppGroupCredentialIdentityStore> store, CoreBridge bridge)
    : bridge_(std::move(bridge)),
      gui_(std::make_shared<ProviderSwitchWindowsGui>(std::move(store))) {}

QuickProviderSwitchWindows::~QuickProviderSwitchWindows() = default;

asio::awaitable<bool> QuickProviderSwitchWindows::askToTurnOn() {
  const std::weak_ptr<ProviderSwitchWindowsGui> windows = gui_;
  auto ask = [windows](CancellableContinuation<bool> answer) {
    if (const auto gui = windows.lock()) {
      gui->ask(std::move(answer));
    } else {
      answer.resume(false);
    }
  };
  // An asker that goes away no longer waits; the prompt stays for the others.
  auto withdraw = [windows](CancellableContinuation<bool> answer) {
    answer.fail(CancellationError());
    if (const auto gui = windows.lock()) gui->withdrawn();
  };
  const bool allowed = co_await bridge_.awaitGui<bool>(std::move(ask), std::move(withdraw));
  co_return allowed;
}

asio::awaitable<void> QuickProviderSwitchWindows::openSettings() {
  const std::weak_ptr<ProviderSwitchWindowsGui> windows = gui_;
  auto show = [windows](CancellableContinuation<void> shown) {
    if (const auto gui = windows.lock()) {
      gui->showSettings(std::move(shown));
    } else {
      shown.fail(StandInWindowError("the app's windows have gone"));
    }
  };
  auto stop = [](CancellableContinuation<void> shown) { shown.fail(CancellationError()); };
  co_await bridge_.awaitGui<void>(std::move(show), std::move(stop));
}

QQuickWindow* QuickProviderSwitchWindows::promptWindow() const {
  return gui_->prompt();
}
QQuickWindow* QuickProviderSwitchWindows::settingsWindow() const {
  return gui_->settings();
}

}  // namespace kavori
