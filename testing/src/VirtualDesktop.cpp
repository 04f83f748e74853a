/*
 * Starts a separate X server and D-Bus session bus, then keeps the display name and bus address
 * they report.
 */
#include "testing/VirtualDesktop.hpp"

#include <chrono>
#include <stdexcept>

namespace kavori::testing {

VirtualDesktop::VirtualDesktop() {
  // Each picks what is free itself and writes it to the descriptor named.
  server_.emplace("/usr/bin/Xvfb", std::vector<std::string>{"-displayfd", "1", "-screen", "0",
                                                            "1280x800x24", "-nolisten", "tcp"});
  const std::optional<std::string> number = server_->readLine(std::chrono::seconds(30));
  if (!number || number->empty()) throw std::runtime_error("Xvfb did not start");
  // Xvfb prints the bare number, so 99 becomes ":99", the form DISPLAY takes.
  display_ = ":" + *number;
  // Without --nofork the daemon could detach, leaving bus_ holding a process that has already
  // exited.
  bus_.emplace("/usr/bin/dbus-daemon",
               std::vector<std::string>{"--session", "--nofork", "--print-address=1"});
  const std::optional<std::string> address = bus_->readLine(std::chrono::seconds(30));
  if (!address || address->empty()) throw std::runtime_error("dbus-daemon did not start");
  sessionBus_ = *address;
}

}  // namespace kavori::testing
