#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "platform/AsyncStream.hpp"
#include "platform/SystemWakes.hpp"

namespace kavori {

// Wakes as systemd-logind announces them on the system bus: its manager's
// "PrepareForSleep" signal with false, sent once the machine has resumed.
// Only the signals of the bus name's owner count: another peer on the bus
// cannot fake a wake. Without a bus or logind there are no wakes (a bus that
// cannot be reached is logged); nothing fails.
class LogindSystemWakes final : public SystemWakes {
 public:
  static constexpr const char* service = "org.freedesktop.login1";
  static constexpr const char* objectPath = "/org/freedesktop/login1";
  static constexpr const char* interface = "org.freedesktop.login1.Manager";
  static constexpr const char* member = "PrepareForSleep";

  // `busAddress` is the system bus when nothing (tests give a bus of their
  // own); connecting gives up after `connectTimeoutMilliseconds`. `handled`,
  // when given, is called on the watch's thread once each of logind's
  // announcements has been dealt with (true for a resume, offered to the
  // stream by then): the only way to know a signal reached the stream before
  // anyone reads it, which tests of the buffering need.
  explicit LogindSystemWakes(std::optional<std::string> busAddress = std::nullopt,
                             int connectTimeoutMilliseconds = 5000,
                             std::function<void(bool resumed)> handled = {})
      : busAddress_(std::move(busAddress)),
        connectTimeoutMilliseconds_(connectTimeoutMilliseconds),
        handled_(std::move(handled)) {}

  // Each stream connects to the bus on a thread of its own, so this returns
  // at once; a wake is heard from the moment the subscription stands.
  AsyncStream<std::monostate> wakes() override;

 private:
  std::optional<std::string> busAddress_;
  int connectTimeoutMilliseconds_;
  std::function<void(bool resumed)> handled_;
};

}  // namespace kavori
