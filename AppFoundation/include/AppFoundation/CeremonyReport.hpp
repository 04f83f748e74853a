#pragma once

#include <asio/awaitable.hpp>

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "AppFoundation/Ceremony.hpp"
#include "AppFoundation/CeremonyOutcome.hpp"
#include "AppFoundation/CeremonyRun.hpp"
#include "AppFoundation/CeremonyStep.hpp"
#include "AppFoundation/Diagnostics.hpp"
#include "platform/Random.hpp"

namespace kavori {

// Reports one run of a ceremony, step by step, to the diagnostics sink. The
// first outcome without a step ends the run: the steps still open are reported
// cancelled, in the order they were started, and every later call is ignored.
//
// Safe to call from any thread: each call is recorded atomically, and the sink
// is called after the lock is released, so a sink may call back into the report.
class CeremonyReport final {
 public:
  // Makes a fresh run and reports its start at once.
  CeremonyReport(Ceremony ceremony, std::shared_ptr<Diagnostics> diagnostics, RandomSource& random);
  CeremonyReport(const CeremonyReport&) = delete;
  CeremonyReport& operator=(const CeremonyReport&) = delete;

  Ceremony ceremony() const { return ceremony_; }
  const CeremonyRun& run() const { return run_; }

  void started(CeremonyStep step);
  // Without a step, these end the whole run.
  void completed(std::optional<CeremonyStep> step = std::nullopt);
  void cancelled(std::optional<CeremonyStep> step = std::nullopt);
  // A failure that only means cancellation (the task was torn down, the person
  // cancelled, the session ended) is reported cancelled; a refusal by the
  // server refused; anything else failed, under its failure name.
  void failed(const std::exception& error, std::optional<CeremonyStep> step = std::nullopt);
  void failed(const std::exception_ptr& error, std::optional<CeremonyStep> step = std::nullopt);

  // Runs `body` (a callable returning an asio::awaitable) as the step: reports
  // its start, then its completion or its failure, and gives back the body's
  // value or rethrows the body's own error. It runs in the awaiting coroutine,
  // on the core executor. `body` is used by reference: await the step where it
  // is called.
  template <class Body>
  std::invoke_result_t<Body&> step(CeremonyStep step, Body&& body);

 private:
  void record(std::optional<CeremonyStep> step, CeremonyOutcome::Phase phase);

  const Ceremony ceremony_;
  const CeremonyRun run_;
  const std::shared_ptr<Diagnostics> diagnostics_;

  std::mutex mutex_;
  bool hasEnded_ = false;
  // Started steps not reported otherwise since, in the order of their last start.
  std::vector<CeremonyStep> open_;
};

template <class Body>
std::invoke_result_t<Body&> CeremonyReport::step(CeremonyStep step, Body&& body) {
  using Value = typename std::invoke_result_t<Body&>::value_type;
  started(step);
  std::exception_ptr error;
  if constexpr (std::is_void_v<Value>) {
    try {
      co_await body();
    } catch (...) {
      error = std::current_exception();
    }
    if (error) {
      failed(error, step);
      std::rethrow_exception(error);
    }
    completed(step);
  } else {
    std::optional<Value> value;
    try {
      Value result = co_await body();
      value.emplace(std::move(result));
    } catch (...) {
      error = std::current_exception();
    }
    if (error) {
      failed(error, step);
      std::rethrow_exception(error);
    }
    completed(step);
    co_return std::move(*value);
  }
}

// A step of a report that may be absent: without a report it only runs the body.
template <class Body>
std::invoke_result_t<Body&> step(CeremonyReport* report, CeremonyStep step, Body&& body) {
  if (report) return report->step(step, std::forward<Body>(body));
  return body();
}

}  // namespace kavori
