#pragma once

#include <functional>
#include <memory>

#include "MacCore/SelfUpdate.hpp"
#include "platform/Async.hpp"
#include "platform/Clock.hpp"

namespace kavori {

// Every quit of the app goes through `requestQuit`: the menu's and Ctrl+Q
// (the person), and SIGTERM and SIGINT (a signal). Where the app has update
// objects, the self-update logic answers first and may put the quit off
// until a sign-in the extension is answering has ended, so that an update
// waiting to be installed is not cut short. A signal's quit waits for that
// at most `signalBound`: the session that sends SIGTERM at logout does not
// wait for ever, and kills what is still there.
//
// Used on the core executor; lives as long as the app.
class AppQuit : public std::enable_shared_from_this<AppQuit> {
  struct Private {};

 public:
  enum class Source { person, signal };

  static constexpr TimeInterval signalBound = 5;

  // `selfUpdate` is null without update objects; `quit` ends the app, and is
  // called once, on the core.
  static std::shared_ptr<AppQuit> make(std::shared_ptr<SelfUpdate> selfUpdate,
                                       std::shared_ptr<Clock> clock, Executor core,
                                       std::function<void()> quit);
  AppQuit(Private, std::shared_ptr<SelfUpdate> selfUpdate, std::shared_ptr<Clock> clock,
          Executor core, std::function<void()> quit);
  AppQuit(const AppQuit&) = delete;
  AppQuit& operator=(const AppQuit&) = delete;

  // Asks to quit. The quit goes ahead at once when there are no update
  // objects or the self-update logic says so; else once it gives the
  // go-ahead, or, for a signal, `signalBound` after the first signal at the
  // latest. Requests after the first only add a signal's bound.
  void requestQuit(Source source);

  // The quit was asked for and is waiting for the go-ahead.
  bool isDeferred() const { return deferred_ && !ended_; }
  // The app was told to end.
  bool hasEnded() const { return ended_; }

 private:
  void end();
  void bound();

  std::shared_ptr<SelfUpdate> selfUpdate_;
  std::shared_ptr<Clock> clock_;
  Executor core_;
  std::function<void()> quit_;
  bool deferred_ = false;
  bool ended_ = false;
  Task<void> bound_;
};

}  // namespace kavori
