#pragma once

#include <asio/awaitable.hpp>

namespace kavori {

// The containing app as the provider's code sees it.
class MenuBarApp {
 public:
  virtual ~MenuBarApp() = default;

  // Tells the app that an assertion request was answered.
  virtual void assertionAnswered() = 0;
  // Opens the app without bringing it forward; true when it opened.
  virtual asio::awaitable<bool> openInBackground() = 0;
  // Opens the app and brings it forward, to set the Mac up; true when it
  // opened.
  virtual asio::awaitable<bool> openToSetUp() = 0;
};

}  // namespace kavori
