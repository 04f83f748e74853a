#pragma once

#include <asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <string_view>
#include <variant>

#include "MacCore/AppSession.hpp"
#include "MacCore/MenuBarPasses.hpp"
#include "MacCore/PasskeyPassOutcome.hpp"
#include "MacCore/ProfessionalPasskeys.hpp"
#include "auth/SessionOwner.hpp"
#include "device/DeviceClient.hpp"
#include "device/DeviceIdStore.hpp"
#include "device/DeviceSighting.hpp"
#include "platform/Async.hpp"
#include "platform/AsyncStream.hpp"
#include "platform/Calendar.hpp"
#include "platform/Clock.hpp"
#include "platform/Observed.hpp"
#include "platform/UserDefaults.hpp"

namespace kavori {

// Keeps the Mac's passkeys in step with the server once it is set up: runs
// passes of the professional-passkey facade right after setup, when the
// app's loop starts, after each sign of use (the extension answered a
// request), on a wake when the newest pass started a day or more ago, and
// daily. One pass at a time; each checks that the same session is held
// before and after its work, and the time of the newest successful one is
// kept under "last-synced".
//
// Lives on the core executor for the app's life: each pass is a task of its
// own that refers to it.
class CatchUp final : public MenuBarPasses {
 public:
  static constexpr std::string_view lastSyncedKey = "last-synced";
  static constexpr TimeInterval dailyInterval = 86400;

  // `defaults` are the app's own; `clock` measures the day on its uptime,
  // which counts while the machine sleeps, and dates "last-synced" and the
  // sightings. `calendar` is the person's, for the sightings' days.
  CatchUp(std::shared_ptr<ProfessionalPasskeys> passkeys, std::shared_ptr<AppSession> appSession,
          std::shared_ptr<SessionOwner> sessions, std::shared_ptr<DeviceClient> devices,
          std::shared_ptr<DeviceIdStore> deviceIds, std::shared_ptr<UserDefaults> defaults,
          std::shared_ptr<Clock> clock, Calendar calendar, Executor core);
  CatchUp(const CatchUp&) = delete;
  CatchUp& operator=(const CatchUp&) = delete;

  // While a pass runs: registering with the facade's progress and rows, else
  // listing. Otherwise notListed when the newest pass that counted came to
  // no result, else idle. Observable.
  PasskeyPassState pass() const override;
  // The date under "last-synced"; nothing when absent or no date. Read from
  // the defaults at each call.
  std::optional<Date> lastSynced() const override;
  asio::awaitable<void> run() override;
  // The outcome of a fresh sign-of-use pass, started once no pass runs.
  asio::awaitable<PasskeyPassOutcome> afterSetup();
  // The opening sign-of-use pass (unless one runs), then three loops until
  // cancelled: a sign-of-use pass for each sign that finds no pass running,
  // and a daily pass for a wake or the daily timer a day or more after the
  // newest pass started. Signs and wakes that find a pass running are
  // dropped; the streams keep their newest, so a sign that comes while the
  // signs' own pass runs makes one more pass after it.
  asio::awaitable<void> watch(AsyncStream<std::monostate> assertionsAnswered,
                              AsyncStream<std::monostate> wakes) override;
  void sessionEnded() override;

 private:
  enum class PassKind { signOfUse, daily };

  // Starts a pass without looking at `running`: callers do.
  asio::awaitable<PasskeyPassOutcome> startPass(PassKind kind);
  asio::awaitable<PasskeyPassOutcome> passOfKind(PassKind kind);
  asio::awaitable<PasskeyPassOutcome> passSteps(PassKind kind);
  // Waits while a pass runs.
  asio::awaitable<void> untilNoPassRuns();
  TimeInterval sinceNewestPass() const { return clock_->uptime() - newestPassStarted_; }
  std::shared_ptr<DeviceSighting> makeSighting() const;

  asio::awaitable<void> signsOfUse(AsyncStream<std::monostate> assertionsAnswered);
  asio::awaitable<void> wakes(AsyncStream<std::monostate> wakes);
  asio::awaitable<void> dailyTimer();

  std::shared_ptr<ProfessionalPasskeys> passkeys_;
  std::shared_ptr<AppSession> appSession_;
  std::shared_ptr<SessionOwner> sessions_;
  std::shared_ptr<DeviceClient> devices_;
  std::shared_ptr<DeviceIdStore> deviceIds_;
  std::shared_ptr<UserDefaults> defaults_;
  std::shared_ptr<Clock> clock_;
  Calendar calendar_;
  Executor core_;
  Observed<std::optional<Task<PasskeyPassOutcome>>> running_{std::nullopt};
  Observed<bool> newestCouldNotList_{false};
  // Uptime when the newest pass started (creation until the first).
  TimeInterval newestPassStarted_;
  std::shared_ptr<DeviceSighting> sighting_;
};

}  // namespace kavori
