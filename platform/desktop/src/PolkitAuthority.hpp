#pragma once

#include <string>

#include "DBusConnection.hpp"

namespace kavori::polkit {

struct Answer {
  enum class Result { noAnswer, authorized, challenge, refused, dismissed, timedOut };
  Result result = Result::noAnswer;
  std::string problem;
};

// Asks polkit whether the process behind `connection` may perform `action`.
// With `interactive`, polkit's authentication agent asks the person first,
// and the call waits for their answer up to `timeoutMilliseconds`; a call that
// runs out of time is withdrawn (the agent's dialog closes).
Answer checkAuthorization(const dbus::Connection& connection, const std::string& action,
                          bool interactive, const std::string& cancellationId,
                          int timeoutMilliseconds);

}  // namespace kavori::polkit
