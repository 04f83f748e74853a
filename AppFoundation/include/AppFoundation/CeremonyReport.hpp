#pragma once

#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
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
  if constexpr (std::is_void_v<Value>) {
    if (here == core_) {
      co_await stepOnCore(step, body);
      co_return;
    }
  } else {
    if (here == core_) co_return co_await stepOnCore(step, body);
  }
  // On the core, with the caller's cancellation passed on, cooperatively, by
  // a signal emitted there: the step's state may be touched only on the core.
  // The value travels in an optional, since co_spawn wants a
  // default-constructible one.
  using Carried = std::optional<ResumeValue<Value>>;
  const bool cancelledAlready = co_await isCancelled();
  auto whole = [this, step, &body]() -> asio::awaitable<Carried> {
    co_await asio::this_coro::throw_if_cancelled(false);
    if constexpr (std::is_void_v<Value>) {
      co_await stepOnCore(step, body);
      co_return Carried(std::in_place);
    } else {
      co_return Carried(co_await stepOnCore(step, body));
    }
  };
  // Emitted on the core. This frame, the caller's slot and the spawned
  // step's completion each keep it: the completion still reaches its slot
  // after the caller's slot has let go of its handler.
  const auto signal = std::make_shared<asio::cancellation_signal>();
  auto onCore = [core = core_, signal, cancelledAlready,
                 whole = std::move(whole)](auto handler) mutable {
    auto callerSlot = asio::get_associated_cancellation_slot(handler);
    // The caller goes on through a resumption: the outcome is handed over on
    // the caller's executor, and only once the core has left that post. Its
    // executor may go the moment it has its answer (a client that owns its
    // io_context), while co_spawn's own completion would still touch it on
    // the core.
    auto waiter = std::make_shared<Resumption<Carried>>();
    waiter->attach(std::move(handler), false);
    if (callerSlot.is_connected()) {
      callerSlot.assign([core, signal](asio::cancellation_type type) {
        asio::post(core, [signal, type] { signal->emit(type); });
      });
    }
    // The signal lives as long as the spawned step's completion, which may
    // still reach its slot after the caller has gone on.
    auto handOver = [waiter, signal](std::exception_ptr error, Carried carried) {
      if (error) {
        waiter->fail(std::move(error));
      } else {
        waiter->resume(std::move(carried));
      }
    };
    asio::co_spawn(core, std::move(whole),
                   asio::bind_cancellation_slot(signal->slot(), std::move(handOver)));
    if (cancelledAlready) {
      asio::post(core, [signal] { signal->emit(asio::cancellation_type::terminal); });
    }
  };
  // Named, not written inside the co_await: see docs/async.md.
  Carried carried = co_await asio::async_initiate<decltype(asio::use_awaitable),
                                                  void(std::exception_ptr, Carried)>(
      std::move(onCore), asio::use_awaitable);
  if constexpr (!std::is_void_v<Value>) co_return std::move(*carried);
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
