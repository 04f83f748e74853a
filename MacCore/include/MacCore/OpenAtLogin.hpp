#pragma once

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>

#include "AppFoundation/SetupMilestones.hpp"
#include "MacCore/LoginItem.hpp"
#include "MacCore/LoginItemStatus.hpp"
#include "platform/Date.hpp"

namespace kavori {

// Whether the app opens when the person logs in: the choice offered at the
// end of setup and the popover's switch. Keeps no state: the registration
// lives with the login item, the first completion of setup with the
// milestones. Copies share the ports. Used on the core executor.
class OpenAtLogin {
 public:
  using Now = std::function<Date()>;

  OpenAtLogin(std::shared_ptr<LoginItem> loginItem, std::shared_ptr<SetupMilestones> milestones,
              Now now)
      : loginItem_(std::move(loginItem)),
        milestones_(std::move(milestones)),
        now_(std::move(now)) {}

  LoginItem& loginItem() const { return *loginItem_; }

  // The setup window's first choice: yes on a Mac never set up before (the
  // login item is not asked), else whether it opens at login now.
  asio::awaitable<bool> suggested() const;
  // Applies the choice made at the end of setup (a failed registration is
  // let go: the switch shows the real state later; no choice unregisters)
  // and records that setup was completed, at its first completion only.
  asio::awaitable<void> finishSetup(bool openAtLogin) const;
  // Applies the popover switch's new value; the status the switch shows
  // then: notAllowed when registering failed, else the login item's own.
  asio::awaitable<LoginItemStatus> turn(bool on) const;

 private:
  std::shared_ptr<LoginItem> loginItem_;
  std::shared_ptr<SetupMilestones> milestones_;
  Now now_;
};

}  // namespace kavori
