#pragma once

#include <asio/awaitable.hpp>

namespace kavori {

// The menu-bar model as the run loop drives it. Used on the core executor;
// neither operation fails.
class RunLoopMenuBar {
 public:
  virtual ~RunLoopMenuBar() = default;

  // Ends a session the extension noted as rejected, then recomputes what the
  // menu shows, after any recomputation already under way.
  virtual asio::awaitable<void> refresh() = 0;
  // Sends the detailed-diagnostics reports that have fallen due; nothing
  // where no reporting destination is configured.
  virtual asio::awaitable<void> sendDueReports() = 0;
};

}  // namespace kavori
