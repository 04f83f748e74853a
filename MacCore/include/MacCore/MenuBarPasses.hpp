#pragma once

#include <asio/awaitable.hpp>

#include <optional>
#include <variant>

#include "MacCore/PasskeyPassState.hpp"
#include "platform/AsyncStream.hpp"
#include "platform/Date.hpp"

namespace kavori {

// The catch-up passes as the app session, the run loop and the menu bar see
// them. Used on the core executor; `pass` is observable (a tracked read hears
// of its changes, and of a new "last synced" with them).
class MenuBarPasses {
 public:
  virtual ~MenuBarPasses() = default;

  // What the menu shows of the passes now.
  virtual PasskeyPassState pass() const = 0;
  // When the newest pass that counted came to a result; nothing before one.
  virtual std::optional<Date> lastSynced() const = 0;
  // A sign-of-use pass, awaited, unless a pass runs: then at once.
  virtual asio::awaitable<void> run() = 0;
  // The scheduler of the app's life: passes after signs of use, on wakes and
  // daily. Returns once its task is cancelled.
  virtual asio::awaitable<void> watch(AsyncStream<std::monostate> assertionsAnswered,
                                      AsyncStream<std::monostate> wakes) = 0;
  // A session ended: forgets the last sync and what the sighting sent.
  virtual void sessionEnded() = 0;
};

}  // namespace kavori
