#include "Kavori/QuickProviderSwitchWindows.hpp"

#include "Kavori/GuiThread.hpp"
#include "ProviderSwitchWindowsGui.hpp"

namespace kavori {

QuickProviderSwitchWindows::QuickProviderSwitchWindows(
    std::shared_ptr<AppGroupCredentialIdentityStore> store)
    : gui_(std::make_unique<ProviderSwitchWindowsGui>(std::move(store))) {}

QuickProviderSwitchWindows::~QuickProviderSwitchWindows() = default;

asio::awaitable<bool> QuickProviderSwitchWindows::askToTurnOn() {
  ProviderSwitchWindowsGui* gui = gui_.get();
  auto start = [gui](CancellableContinuation<bool> answer) {
    onGuiThread(gui, [gui, answer = std::move(answer)]() mutable { gui->ask(std::move(answer)); });
  };
  // An asker that goes away no longer waits; the prompt stays for the others.
  auto withdraw = [gui](CancellableContinuation<bool> answer) {
    answer.fail(CancellationError());
    onGuiThread(gui, [gui] { gui->withdrawn(); });
  };
  co_return co_await withCancellableContinuation<bool>(std::move(start), std::move(withdraw));
}

asio::awaitable<void> QuickProviderSwitchWindows::openSettings() {
  ProviderSwitchWindowsGui* gui = gui_.get();
  auto start = [gui](CancellableContinuation<void> shown) {
    onGuiThread(gui,
                [gui, shown = std::move(shown)]() mutable { gui->showSettings(std::move(shown)); });
  };
  co_await withCancellableContinuation<void>(std::move(start));
}

QQuickWindow* QuickProviderSwitchWindows::promptWindow() const {
  return gui_->prompt();
}
QQuickWindow* QuickProviderSwitchWindows::settingsWindow() const {
  return gui_->settings();
}

}  // namespace kavori
