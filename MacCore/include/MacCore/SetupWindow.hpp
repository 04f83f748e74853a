#pragma once

#include <asio/awaitable.hpp>

namespace kavori {

// The setup window as the core sees it. Used on the core executor.
class SetupWindow {
 public:
  virtual ~SetupWindow() = default;

  // The setup window exists and is visible.
  virtual bool isVisible() const = 0;
  // Brings a visible setup window forward (its flow hears that it was
  // reopened); otherwise makes a new window over a new setup flow and shows
  // it. Returns once the window is shown.
  virtual asio::awaitable<void> open() = 0;
};

}  // namespace kavori
