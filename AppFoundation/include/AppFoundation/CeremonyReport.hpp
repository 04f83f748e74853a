#pragma once

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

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
#include "platform/Async.hpp"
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
  // Makes a fresh run and reports its start at once. `core` is the core
  // executor, where every step runs.
  CeremonyReport(Ceremony ceremony, std::shared_ptr<Diagnostics> diagnostics, RandomSource& random,
                 Executor core);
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
  // value or rethrows the body's own error. The whole step, both reports and
  // the body, runs on the core executor, whatever executor the caller is on;
  // the caller resumes on its own. `body` is used by reference: await the step
  // where it is called.
  template <class Body>
  std::invoke_result_t<Body&> step(CeremonyStep step, Body&& body);

 private:
  template <class Body>
  std::invoke_result_t<Body&> stepOnCore(CeremonyStep step, Body& body);
  void record(std::optional<CeremonyStep> step, CeremonyOutcome::Phase phase);

  const Ceremony ceremony_;
  const CeremonyRun run_;
  const std::shared_ptr<Diagnostics> diagnostics_;
  const Executor core_;

  std::mutex mutex_;
  bool hasEnded_ = false;
  // Started steps not reported otherwise since, in the order of their last start.
  std::vector<CeremonyStep> open_;
};

template <class Body>
std::invoke_result_t<Body&> CeremonyReport::step(CeremonyStep step, Body&& body) {
  using Value = typename std::invoke_result_t<Body&>::value_type;
  const Executor here = co_await asio::this_coro::executor;
  // The lambdas capture only a pointer, a number and a reference, so they
  // may sit in a co_await (docs/async.md); they are named all the same. The
  // spawned step keeps the caller's cancellation, cooperatively.
  if constexpr (std::is_void_v<Value>) {
    if (here == core_) {
      co_await stepOnCore(step, body);
      co_return;
    }
    auto whole = [this, step, &body]() -> asio::awaitable<void> {
      co_await asio::this_coro::throw_if_cancelled(false);
      co_await stepOnCore(step, body);
    };
    co_await asio::co_spawn(core_, std::move(whole), asio::use_awaitable);
  } else {
    if (here == core_) co_return co_await stepOnCore(step, body);
    // In an optional: co_spawn wants a default-constructible value.
    auto whole = [this, step, &body]() -> asio::awaitable<std::optional<Value>> {
      co_await asio::this_coro::throw_if_cancelled(false);
      co_return std::optional<Value>(co_await stepOnCore(step, body));
    };
    std::optional<Value> value =
        co_await asio::co_spawn(core_, std::move(whole), asio::use_awaitable);
    co_return std::move(*value);
  }
}

template <class Body>
std::invoke_result_t<Body&> CeremonyReport::stepOnCore(CeremonyStep step, Body& body) {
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
