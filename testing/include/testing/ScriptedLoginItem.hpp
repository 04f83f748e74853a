#pragma once

// Header-only: for the tests of libraries that link MacCore.

#include <exception>

#include "MacCore/LoginItem.hpp"

namespace kavori::testing {

// The app's login item as the test scripts it: registering makes it
// `registered` and unregistering `notRegistered`, unless a failure is set,
// which is thrown and changes nothing.
class ScriptedLoginItem final : public LoginItem {
 public:
  asio::awaitable<LoginItemStatus> status() override { co_return current; }
  asio::awaitable<void> registerItem() override {
    ++registrations;
    if (registerFailure) std::rethrow_exception(registerFailure);
    current = LoginItemStatus::registered;
    co_return;
  }
  asio::awaitable<void> unregister() override {
    ++unregistrations;
    if (unregisterFailure) std::rethrow_exception(unregisterFailure);
    current = LoginItemStatus::notRegistered;
    co_return;
  }

  LoginItemStatus current = LoginItemStatus::notRegistered;
  std::exception_ptr registerFailure;
  std::exception_ptr unregisterFailure;
  int registrations = 0;
  int unregistrations = 0;
};

}  // namespace kavori::testing
