#include "MacCore/SelfUpdate.hpp"

#include <optional>

namespace kavori {

// Shared with the deferred quits, which may outlive a call but not the app.
struct SelfUpdate::State {
  std::shared_ptr<PendingUpdate> update;
  std::shared_ptr<const UpdateFeed> feed;
  PasskeyAssertionLock assertions;
  std::shared_ptr<Clock> clock;

  bool installing = false;
  // The feed's newest answer when the install was asked for.
  std::optional<UpdateCheckResult> answerBeforeInstall;

  bool isInstalling() {
    if (!installing) return false;
    // A successful install quits the app; hearing from the framework again
    // means it is back where it was before. Left set, a failed install would
    // show "restarting" for ever and defer every quit.
    if (update->isReady() || feed->latest() != answerBeforeInstall) installing = false;
    return installing;
  }

  bool updatePending() { return update->isReady() || isInstalling(); }

  void restartNow() {
    if (!update->isReady() || assertions.isHeld()) return;
    installing = true;
    answerBeforeInstall = feed->latest();
    update->installNow();
  }
};

SelfUpdate::SelfUpdate(std::shared_ptr<PendingUpdate> update,
                       std::shared_ptr<const UpdateFeed> feed, PasskeyAssertionLock assertions,
                       std::shared_ptr<Clock> clock, Executor core)
    : state_(std::make_shared<State>(
          State{std::move(update), std::move(feed), std::move(assertions), std::move(clock)})),
      core_(std::move(core)) {}

bool SelfUpdate::updateWaiting() const {
  return state_->update->isReady();
}

bool SelfUpdate::isInstalling() const {
  return state_->isInstalling();
}

void SelfUpdate::restartNow() {
  state_->restartNow();
}

asio::awaitable<void> SelfUpdate::restartAtQuietMoments() {
  const std::shared_ptr<State> state = state_;
  for (;;) {
    co_await state->clock->sleep(quietMomentInterval);
    state->restartNow();
  }
}

SelfUpdate::QuitAnswer SelfUpdate::quit(GoAhead goAhead) {
  if (!state_->updatePending() || !state_->assertions.isHeld()) return QuitAnswer::now;
  auto deferred = [state = state_, goAhead = std::move(goAhead)]() -> asio::awaitable<void> {
    // The first probe is at once, without a first sleep.
    while (state->updatePending() && state->assertions.isHeld()) {
      co_await state->clock->sleep(quitProbeInterval);
    }
    goAhead();
  };
  // The handle is dropped: nothing cancels a deferred quit.
  (void)Task<void>::spawn(core_, std::move(deferred));
  return QuitAnswer::later;
}

}  // namespace kavori
