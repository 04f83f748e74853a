#include "MacCore/CatchUp.hpp"

#include <exception>
#include <string>

#include "AppFoundation/FailureCase.hpp"
#include "MacCore/HeldSessionFailure.hpp"
#include "MacCore/Pause.hpp"
#include "MacCore/SessionRead.hpp"
#include "MacCore/SessionRenewals.hpp"
#include "platform/Log.hpp"
#include "platform/PropertyList.hpp"
#include "platform/TaskGroup.hpp"

namespace kavori {

namespace {

Logger logger() {
  return UnifiedLog::logger("org.kavori.app", "CatchUp");
}

}  // namespace

CatchUp::CatchUp(std::shared_ptr<ProfessionalPasskeys> passkeys,
                 std::shared_ptr<AppSession> appSession, std::shared_ptr<SessionOwner> sessions,
                 std::shared_ptr<DeviceClient> devices, std::shared_ptr<DeviceIdStore> deviceIds,
                 std::shared_ptr<UserDefaults> defaults, std::shared_ptr<Clock> clock,
                 Calendar calendar, Executor core)
    : passkeys_(std::move(passkeys)),
      appSession_(std::move(appSession)),
      sessions_(std::move(sessions)),
      devices_(std::move(devices)),
      deviceIds_(std::move(deviceIds)),
      defaults_(std::move(defaults)),
      clock_(std::move(clock)),
      calendar_(std::move(calendar)),
      core_(std::move(core)),
      newestPassStarted_(clock_->uptime()),
      sighting_(makeSighting()) {}

std::shared_ptr<DeviceSighting> CatchUp::makeSighting() const {
  // The Mac never tells the server about biometric unlock.
  auto noBiometricUnlock = []() -> asio::awaitable<std::optional<bool>> { co_return std::nullopt; };
  return std::make_shared<DeviceSighting>(core_, deviceIds_, devices_, std::move(noBiometricUnlock),
                                          calendar_, clock_);
}

PasskeyPassState CatchUp::pass() const {
  if (running_.get()) {
    const std::optional<PasskeyProgress> progress = passkeys_->progress();
    if (!progress) return PasskeyPassState::listing();
    return PasskeyPassState::registering(*progress, passkeys_->registering());
  }
  return newestCouldNotList_.get() ? PasskeyPassState::notListed() : PasskeyPassState::idle();
}

std::optional<Date> CatchUp::lastSynced() const {
  return defaults_->date(std::string(lastSyncedKey));
}

asio::awaitable<void> CatchUp::run() {
  if (running_.get()) co_return;
  co_await startPass(PassKind::signOfUse);
}

asio::awaitable<PasskeyPassOutcome> CatchUp::afterSetup() {
  co_await untilNoPassRuns();
  co_return co_await startPass(PassKind::signOfUse);
}

asio::awaitable<void> CatchUp::untilNoPassRuns() {
  for (;;) {
    const std::optional<Task<PasskeyPassOutcome>> running = running_.get();
    if (!running) co_return;
    co_await running->value();
  }
}

asio::awaitable<PasskeyPassOutcome> CatchUp::startPass(PassKind kind) {
  // The day restarts when a pass starts, not when it ends.
  newestPassStarted_ = clock_->uptime();
  auto steps = [this, kind]() -> asio::awaitable<PasskeyPassOutcome> {
    PasskeyPassOutcome outcome = PasskeyPassOutcome::notRun;
    try {
      outcome = co_await passOfKind(kind);
    } catch (const std::exception& error) {
      // Nothing the steps await fails; should it, the pass did not run, and
      // the next one may start.
      logger().error("A pass ended early: {}", {pub(FailureCase(error).name())});
    }
    running_.set(std::nullopt);
    co_return outcome;
  };
  const auto task = Task<PasskeyPassOutcome>::spawn(core_, std::move(steps));
  // The task starts after this returns, so it is the running one before its
  // end clears it.
  running_.set(task);
  co_return co_await task.value();
}

asio::awaitable<PasskeyPassOutcome> CatchUp::passOfKind(PassKind kind) {
  if (kind == PassKind::signOfUse) co_return co_await passSteps(kind);
  // Keeping the tokens fresh in the background is no renewal of the session:
  // every refresh the owner makes for this pass leaves it as it was.
  auto daily = [this] { return passSteps(PassKind::daily); };
  co_return co_await countsAsRenewal.withValue(false, std::move(daily));
}

asio::awaitable<PasskeyPassOutcome> CatchUp::passSteps(PassKind kind) {
  ProfessionalPasskeys& facade = appSession_->passkeys();
  const std::int64_t closes = facade.closes();
  co_await sessions_->rereadStoredSession();

  std::optional<std::string> thumbprint;
  bool keyUnusable = false;
  try {
    thumbprint = co_await SessionRead::heldThumbprint(*sessions_);
  } catch (const HeldSessionFailure& failure) {
    keyUnusable = failure.kind() == HeldSessionFailureCase::sessionKeyUnusable;
  } catch (const CancellationError&) {
  }
  // A key that can no longer be used ends its session; the owner's end
  // event then resets the passkeys.
  if (keyUnusable) co_await sessions_->endAbsentSession();
  if (!thumbprint) co_return PasskeyPassOutcome::notRun;

  // A token endpoint that cannot answer now does not stop the pass: the
  // facade's own requests will tell.
  const TokenOutcome token = co_await sessions_->tokenOutcome();
  if (token.kind() == TokenOutcome::Case::unauthenticated) co_return PasskeyPassOutcome::notRun;

  if (kind == PassKind::signOfUse) {
    const std::shared_ptr<DeviceSighting> sighting = sighting_;
    co_await sighting->report();
  }
  if (facade.closes() != closes) co_return PasskeyPassOutcome::notRun;

  facade.credentialSet().open();
  const PasskeyPassOutcome outcome = co_await passkeys_->pass();

  const SessionRead after = co_await SessionRead::read(*sessions_);
  const bool cancelled = co_await isCancelled();
  const bool counts =
      after == SessionRead::held(*thumbprint) && facade.closes() == closes && !cancelled;
  if (!counts) co_return PasskeyPassOutcome::notRun;
  newestCouldNotList_.set(outcome == PasskeyPassOutcome::notRun);
  if (outcome != PasskeyPassOutcome::notRun) {
    try {
      defaults_->set(std::string(lastSyncedKey), PlistValue(clock_->now()));
    } catch (const std::exception& error) {
      logger().error("Could not note the time of the pass: {}", {priv(error.what())});
    }
  }
  co_return outcome;
}

asio::awaitable<void> CatchUp::watch(AsyncStream<std::monostate> assertionsAnswered,
                                     AsyncStream<std::monostate> wakes) {
  if (!running_.get()) co_await startPass(PassKind::signOfUse);
  auto loops = [this, &assertionsAnswered, &wakes](TaskGroup<>& group) -> asio::awaitable<void> {
    group.addTask([this, signals = assertionsAnswered] { return signsOfUse(signals); });
    group.addTask([this, signals = wakes] { return this->wakes(signals); });
    group.addTask([this] { return dailyTimer(); });
    co_return;
  };
  co_await withTaskGroup<void>(std::move(loops));
}

asio::awaitable<void> CatchUp::signsOfUse(AsyncStream<std::monostate> assertionsAnswered) {
  for (;;) {
    const std::optional<std::monostate> signal = co_await assertionsAnswered.next();
    if (!signal) co_return;
    if (running_.get()) continue;
    co_await startPass(PassKind::signOfUse);
  }
}

asio::awaitable<void> CatchUp::wakes(AsyncStream<std::monostate> wakes) {
  for (;;) {
    const std::optional<std::monostate> wake = co_await wakes.next();
    if (!wake) co_return;
    if (running_.get() || sinceNewestPass() < dailyInterval) continue;
    co_await startPass(PassKind::daily);
  }
}

asio::awaitable<void> CatchUp::dailyTimer() {
  for (;;) {
    co_await untilNoPassRuns();
    // A day already past still goes through the clock, which ends the loop
    // once the watch is cancelled.
    const bool slept =
        co_await sleepUnlessCancelled(*clock_, std::max(dailyInterval - sinceNewestPass(), 0.0));
    if (!slept) co_return;
    if (running_.get() || sinceNewestPass() < dailyInterval) continue;
    co_await startPass(PassKind::daily);
  }
}

void CatchUp::sessionEnded() {
  try {
    defaults_->remove(std::string(lastSyncedKey));
  } catch (const std::exception& error) {
    logger().error("Could not forget the time of the last pass: {}", {priv(error.what())});
  }
  newestCouldNotList_.set(false);
  sighting_ = makeSighting();
}

}  // namespace kavori
