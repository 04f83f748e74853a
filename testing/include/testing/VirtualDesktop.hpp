#pragma once

#include <optional>
#include <string>

#include "testing/ChildProcess.hpp"

namespace kavori::testing {

// A desktop of its own for a test that runs the built app as a person would
// see it: an X display (Xvfb on a free display number, no TCP) and a
// session bus (a private dbus-daemon), as a desktop session has. Both are
// stopped when the object goes.
class VirtualDesktop {
 public:
  // Throws std::runtime_error when either does not start.
  VirtualDesktop();

  // ":<number>", for DISPLAY.
  const std::string& display() const { return display_; }
  // For DBUS_SESSION_BUS_ADDRESS.
  const std::string& sessionBus() const { return sessionBus_; }

 private:
  std::optional<ChildProcess> server_;
  std::optional<ChildProcess> bus_;
  std::string display_;
  std::string sessionBus_;
};

}  // namespace kavori::testing
