#pragma once

#include <asio/awaitable.hpp>

#include <functional>
#include <optional>
#include <string>

#include "AppFoundation/Diagnostics.hpp"

namespace kavori {

// A diagnostics sink that reports only once started. The composition root
// starts it once, right after building it, and it then runs for the program's
// whole life.
class DiagnosticsReporter : public Diagnostics {
 public:
  // Gives the install identifier, or nothing; callable from any thread.
  using InstallIDSource = std::function<asio::awaitable<std::optional<std::string>>()>;

  // Starts reporting. The reporter keeps `installID` and may call it later,
  // from any thread.
  virtual void start(InstallIDSource installID) = 0;
  virtual void stop() = 0;
};

}  // namespace kavori
