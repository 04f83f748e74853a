#pragma once

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>

#include "MacCore/PasskeyAssertionLock.hpp"
#include "MacCore/PendingUpdate.hpp"
#include "MacCore/UpdateFeed.hpp"
#include "platform/Async.hpp"
#include "platform/Clock.hpp"

namespace kavori {

// Installs a downloaded update, which quits and relaunches the app, but
// never while the extension answers a sign-in: it holds the assertion lock
// shared for the whole answer, and an install goes ahead only when a probe of
// the lock finds it free. Used on the core executor.
class SelfUpdate {
 public:
  enum class QuitAnswer {
    // Let the app quit.
    now,
    // The answer comes later, through the quit's go-ahead.
    later,
  };
  // Lets a deferred quit proceed; called once, on the core executor.
  using GoAhead = std::function<void()>;

  // How often the quiet-moment loop tries to install.
  static constexpr TimeInterval quietMomentInterval = 1800;
  // How often a deferred quit looks at the lock again.
  static constexpr TimeInterval quitProbeInterval = 1;

  // `clock` must count through sleep (the loop's interval is continuous
  // time); deferred quits run on `core`. `feed` tells of an install that
  // failed.
  SelfUpdate(std::shared_ptr<PendingUpdate> update, std::shared_ptr<const UpdateFeed> feed,
             PasskeyAssertionLock assertions, std::shared_ptr<Clock> clock, Executor core);

  // A downloaded update is ready to install.
  bool updateWaiting() const;
  // An install was started and has not failed. It has failed once the
  // update framework has been heard from again since: a new answer of the
  // feed (a failed install comes as `failed`), or a new request for
  // permission to install.
  bool isInstalling() const;

  // Installs a waiting update unless a sign-in answer holds the lock (then
  // nothing, and no retry of its own).
  void restartNow();
  // Tries restartNow every `quietMomentInterval`, until its task is
  // cancelled (the sleep then throws CancellationError).
  asio::awaitable<void> restartAtQuietMoments();
  // The answer to the system's request to quit: later only while an update
  // waits or installs and a sign-in answer holds the lock. A deferred quit
  // probes the lock at once and every `quitProbeInterval` after, and calls
  // `goAhead` as soon as the lock is free or no update waits or installs any
  // more. Nothing cancels it.
  QuitAnswer quit(GoAhead goAhead);

 private:
  struct State;
  std::shared_ptr<State> state_;
  Executor core_;
};

}  // namespace kavori
