#pragma once

#include <asio/awaitable.hpp>

#include <memory>

#include "MacCore/SetupWindow.hpp"

namespace kavori {

// Opens the setup window at most once at a time, for the run loop and the
// menu. Used on the core executor.
class SetupOpening {
 public:
  explicit SetupOpening(std::shared_ptr<SetupWindow> window) : window_(std::move(window)) {}

  const std::shared_ptr<SetupWindow>& window() const { return window_; }
  bool isOpening() const { return isOpening_; }

  // Opens the window and returns once it is shown; while an opening is under
  // way, returns at once and opens nothing (the caller does not wait for the
  // other opening). Should the window's opening fail, the guard is lifted all
  // the same and the failure passed on.
  asio::awaitable<void> open();

 private:
  std::shared_ptr<SetupWindow> window_;
  bool isOpening_ = false;
};

}  // namespace kavori
