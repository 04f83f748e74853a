#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "DBusConnection.hpp"
#include "platform/VerificationPrompt.hpp"

namespace kavori {

// The line that names the site of a signature while polkit's agent asks the
// person to confirm it: a notification of the desktop (on the session bus),
// shown until it is withdrawn, which it is when this object goes. polkit lets
// only privileged callers give a question details, and its agent shows the
// action's fixed message, so the site cannot be in the agent's window.
class SiteNotice {
 public:
  // Shows `prompt` (which names a site) on the bus at `address`, the
  // session's when nothing. Nothing when no notification service takes it
  // in `timeoutMilliseconds`; `problem` then says why.
  static std::optional<SiteNotice> show(const std::optional<std::string>& address,
                                        const VerificationPrompt& prompt, int timeoutMilliseconds,
                                        std::string& problem);

  ~SiteNotice();
  SiteNotice(SiteNotice&& other) noexcept;
  SiteNotice& operator=(SiteNotice&&) = delete;
  SiteNotice(const SiteNotice&) = delete;
  SiteNotice& operator=(const SiteNotice&) = delete;

 private:
  SiteNotice(dbus::Connection connection, std::uint32_t id, int timeoutMilliseconds)
      : connection_(std::move(connection)), id_(id), timeoutMilliseconds_(timeoutMilliseconds) {}

  std::optional<dbus::Connection> connection_;
  std::uint32_t id_;
  int timeoutMilliseconds_;
};

}  // namespace kavori
