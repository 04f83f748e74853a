#pragma once

#include <exception>
#include <memory>

#include "AppFoundation/CeremonyReport.hpp"
#include "AppFoundation/Diagnostics.hpp"
#include "platform/Async.hpp"
#include "platform/Random.hpp"

namespace kavori {

// The ceremony report of one setup, opened once per series of attempts and
// ended exactly once: complete when both the first passkey pass has ended
// and the ready screen has been reached, in either order. One per setup
// flow, used on the core executor.
class SetupRun {
 public:
  // `random` and `core` make the report.
  SetupRun(std::shared_ptr<Diagnostics> diagnostics, std::shared_ptr<RandomSource> random,
           Executor core);

  // The open report of the ceremony "setup"; nothing when no attempt is
  // open. Shared, so that a step under way keeps it while the run ends it.
  const std::shared_ptr<CeremonyReport>& report() const { return report_; }
  bool passUnderWay() const { return passUnderWay_; }
  bool readyReached() const { return readyReached_; }

  // Opens the report, unless one is open: an attempt that was cancelled or
  // failed at sign-in goes on under the report it opened.
  void open();
  // The first pass was handed over and has not ended.
  void passHandedOver();

  // Ends the open report as failed by `error` (a refusal as refused, a
  // cancellation as cancelled); clears both flags in every case.
  void failed(const std::exception_ptr& error);
  void failed(const std::exception& error);
  // The first pass has ended: completes the report once the ready screen
  // has been reached.
  void passDone();
  // The ready screen has been reached: completes the report unless the
  // first pass still runs.
  void reachReady();
  // The window closed early: ends the open report as cancelled; clears both
  // flags in every case.
  void cancelled();

 private:
  void end();

  std::shared_ptr<Diagnostics> diagnostics_;
  std::shared_ptr<RandomSource> random_;
  Executor core_;
  std::shared_ptr<CeremonyReport> report_;
  bool passUnderWay_ = false;
  bool readyReached_ = false;
};

}  // namespace kavori
