/*
 * Keeps one report for a setup run and completes it once ready is reached and no handed-over pass
 * is still running. Whichever comes second completes it; end then clears the report and both marks
 * for the next run.
 */
#include "MacCore/SetupRun.hpp"

namespace kavori {

SetupRun::SetupRun(std::shared_ptr<Diagnostics> diagnostics, std::shared_ptr<RandomSource> random,
                   Executor core)
    : diagnostics_(std::move(diagnostics)), random_(std::move(random)), core_(std::move(core)) {}

void SetupRun::open() {
  if (report_) return;
  report_ = std::make_shared<CeremonyReport>(Ceremony::setup, diagnostics_, *random_, core_);
}

void SetupRun::passHandedOver() {
  passUnderWay_ = true;
}

void SetupRun::failed(const std::exception_ptr& error) {
  if (report_) report_->failed(error);
  end();
}

void SetupRun::failed(const std::exception& error) {
  if (report_) report_->failed(error);
  end();
}

void SetupRun::passDone() {
  passUnderWay_ = false;
  // With the pass through first, the report stays open and reachReady completes it later.
  if (!readyReached_) return;
  if (report_) report_->completed();
  end();
}

void SetupRun::reachReady() {
  readyReached_ = true;
  if (passUnderWay_) return;
  if (report_) report_->completed();
  end();
}

void SetupRun::cancelled() {
  if (report_) report_->cancelled();
  end();
}

void SetupRun::end() {
  report_.reset();
  passUnderWay_ = false;
  readyReached_ = false;
}

}  // namespace kavori
