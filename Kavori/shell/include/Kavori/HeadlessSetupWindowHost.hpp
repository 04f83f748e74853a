#pragma once

#include <functional>

#include "Kavori/SetupWindowHost.hpp"
#include "platform/Log.hpp"

namespace kavori {

// The setup windows of a build without the setup view: a window that would
// be shown is logged and closes at once, so its flow ends as a closed window
// ends it and the next opening starts afresh. The popover is opened by
// `openPopover`, when there is one.
class HeadlessSetupWindowHost final : public SetupWindowHost {
 public:
  explicit HeadlessSetupWindowHost(std::function<void()> openPopover = {});

  void onClosed(Closed closed) override { closed_ = std::move(closed); }
  Window makeWindow() override { return ++windows_; }
  SetupAnchor anchor(Window) override {
    return [] { return static_cast<QWindow*>(nullptr); };
  }
  void show(Window window, std::shared_ptr<Setup> setup) override;
  void bringForward(Window) override {}
  void openPopover() override;

 private:
  std::function<void()> openPopover_;
  Closed closed_;
  Window windows_ = 0;
  Logger logger_;
};

}  // namespace kavori
