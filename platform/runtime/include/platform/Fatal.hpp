#pragma once

#include <functional>
#include <string>

namespace kavori {

// The platform's fatal-error mechanism: writes the message to standard error
// and stops the process at once.
[[noreturn]] void fatalError(const std::string& message);

// Where a component sends a fatal error. It must not return; tests pass one
// that throws, the programs pass `fatalError`.
using FatalErrorHandler = std::function<void(const std::string& message)>;

}  // namespace kavori
