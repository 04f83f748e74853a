#include "MacCore/OpenAtLogin.hpp"

#include "platform/Error.hpp"

namespace kavori {

asio::awaitable<bool> OpenAtLogin::suggested() const {
  if (!milestones_->date(SetupMilestone::setupCompleted)) co_return true;
  const LoginItemStatus status = co_await loginItem_->status();
  co_return status == LoginItemStatus::registered;
}

asio::awaitable<void> OpenAtLogin::finishSetup(bool openAtLogin) const {
  if (openAtLogin) {
    try {
      co_await loginItem_->registerItem();
    } catch (const CancellationError&) {
      throw;
    } catch (...) {
      // Setup completes all the same; the switch shows the real state.
    }
  }
  (void)milestones_->mark(SetupMilestone::setupCompleted, now_());
}

asio::awaitable<LoginItemStatus> OpenAtLogin::turn(bool on) const {
  if (on) {
    bool registered = true;
    try {
      co_await loginItem_->registerItem();
    } catch (const CancellationError&) {
      throw;
    } catch (...) {
      registered = false;
    }
    if (!registered) co_return LoginItemStatus::notAllowed;
  } else {
    try {
      co_await loginItem_->unregister();
    } catch (const CancellationError&) {
      throw;
    } catch (...) {
      // The status read next says where the login item stands.
    }
  }
  co_return co_await loginItem_->status();
}

}  // namespace kavori
