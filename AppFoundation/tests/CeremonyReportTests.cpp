/*
 * Checks what a CeremonyReport tells its sink as a run and its steps start, end, fail or are torn
 * down. A recording sink turns the outcomes into lines of text, and the tests compare whole
 * trails, so a missing, doubled or misplaced report shows up. Small error types answer the marker
 * interfaces as told, to pin down which classification wins. The later tests run a report against
 * other executors and threads, and check where steps run, how cancellation reaches them and that
 * the sink is called without a lock held.
 */
#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "AppFoundation/CeremonyReport.hpp"
#include "TestErrors.hpp"
#include "platform/Error.hpp"
#include "testing/Async.hpp"
#include "testing/FixedRandom.hpp"
#include "testing/RecordingDiagnostics.hpp"

namespace kavori {
namespace {

using Step = CeremonyStep;
using testing::describe;
using testing::RecordingDiagnostics;

// Errors that adopt the markers, each answering as told.
class PersonCancel final : public Error, public PersonCancellable {
 public:
  explicit PersonCancel(bool is) : is_(is) {}
  bool isPersonCancellation() const override { return is_; }

 private:
  bool is_;
};

class SessionGone final : public Error, public SessionEndFailure {
 public:
  explicit SessionGone(bool is) : is_(is) {}
  bool isSessionEndFailure() const override { return is_; }

 private:
  bool is_;
};

class Declined final : public Error, public Refusal {
 public:
  explicit Declined(bool is) : is_(is) {}
  bool isRefusal() const override { return is_; }

 private:
  bool is_;
};

// A refusal that is also the person's cancellation or a session end.
class Mixed final : public Error,
                    public Refusal,
                    public PersonCancellable,
                    public SessionEndFailure {
 public:
  Mixed(bool person, bool sessionEnd) : person_(person), sessionEnd_(sessionEnd) {}
  bool isRefusal() const override { return true; }
  bool isPersonCancellation() const override { return person_; }
  bool isSessionEndFailure() const override { return sessionEnd_; }

 private:
  bool person_;
  bool sessionEnd_;
};

// A refusal in the form of a cancelled URL load: the teardown wins.
class TornDownRefusal final : public Error, public Refusal {
 public:
  bool isRefusal() const override { return true; }
  // isTaskTeardown asks an Error for this object and compares its domain and code, so the error
  // counts as a teardown although it is neither a CancellationError nor a URLError.
  std::optional<ErrorObject> errorObject() const override {
    return ErrorObject{URLError::domain, URLError::cancelled};
  }
};

class CeremonyReportTest : public ::testing::Test {
 protected:
  // The report gets whichever sink is current at this moment. Tests that loop over rows therefore
  // replace the sink first and make the report afterwards, so that each row starts with an empty
  // trail.
  std::unique_ptr<CeremonyReport> makeReport(Ceremony ceremony = Ceremony::setup) {
    return std::make_unique<CeremonyReport>(ceremony, sink, random, io.get_executor());
  }
  std::vector<std::string> trail() const { return describe(sink->outcomes()); }

  // The core executor.
  asio::io_context io;
  testing::FixedRandom random;
  std::shared_ptr<RecordingDiagnostics> sink = std::make_shared<RecordingDiagnostics>();
};

TEST_F(CeremonyReportTest, ReportsTheRunsStartOnceWithAFreshRun) {
  // The first report takes this queued identifier and the second gets another. It is queued in
  // lower case and expected back in upper case, which fixes the form that run ids have in reports.
  random.queueUUID(*UUID::parse("3f2504e0-4f89-41d3-9a0c-0305e82c3301"));
  const auto first = makeReport(Ceremony::passkeyAssertion);
  const auto second = makeReport(Ceremony::passkeyAssertion);

  const auto outcomes = sink->outcomes();
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[0], (CeremonyOutcome{Ceremony::passkeyAssertion, first->run(), std::nullopt,
                                          CeremonyOutcome::Phase::started()}));
  EXPECT_EQ(outcomes[1].run, second->run());
  EXPECT_NE(first->run(), second->run());
  EXPECT_EQ(first->run().id(), "3F2504E0-4F89-41D3-9A0C-0305E82C3301");
}

// When the run ends, registering and autofill_prompt are still open. Registering was started first
// but started again last, so it is cancelled after autofill_prompt. The completed passkey_provider
// and the never-started sign get no cancellation. Each way of ending must give the same two
// cancellations before its own last line.
TEST_F(CeremonyReportTest, EndingTheRunCancelsTheOpenStepsInTheOrderOfTheirLastStart) {
  struct End {
    std::string label;
    std::function<void(CeremonyReport&)> end;
    std::string outcome;
  };
  const std::vector<End> ends{
      {"completed", [](CeremonyReport& r) { r.completed(); }, "run completed"},
      {"cancelled", [](CeremonyReport& r) { r.cancelled(); }, "run cancelled"},
      {"failed", [](CeremonyReport& r) { r.failed(URLError(-1009)); },
       "run failed NSURLErrorDomain.-1009"},
      {"refused", [](CeremonyReport& r) { r.failed(Declined(true)); }, "run refused Declined"},
      {"torn down", [](CeremonyReport& r) { r.failed(CancellationError()); }, "run cancelled"},
  };
  for (const auto& end : ends) {
    sink = std::make_shared<RecordingDiagnostics>();
    const auto report = makeReport();
    report->started(Step::registering);
    report->started(Step::passkeyProvider);
    report->started(Step::autofillPrompt);
    report->completed(Step::passkeyProvider);
    report->started(Step::registering);           // started again: now the newest
    report->failed(URLError(-1001), Step::sign);  // never started: reported, opens nothing
    end.end(*report);

    EXPECT_EQ(trail(), (std::vector<std::string>{
                           "run started",
                           "registering started",
                           "passkey_provider started",
                           "autofill_prompt started",
                           "passkey_provider completed",
                           "registering started",
                           "sign failed NSURLErrorDomain.-1001",
                           "autofill_prompt cancelled",
                           "registering cancelled",
                           end.outcome,
                       }))
        << end.label;
  }
}

// A step is closed by its completion, cancellation or refusal alike. All three steps are closed
// here before the run ends, so the end adds only the run's own line.
TEST_F(CeremonyReportTest, ClosedStepsAreNotCancelledAtTheEnd) {
  const auto report = makeReport();
  report->started(Step::resolve);
  report->completed(Step::resolve);
  report->started(Step::sign);
  report->cancelled(Step::sign);
  report->started(Step::present);
  report->failed(Declined(true), Step::present);
  report->failed(Declined(true));

  EXPECT_EQ(trail(),
            (std::vector<std::string>{"run started", "resolve started", "resolve completed",
                                      "sign started", "sign cancelled", "present started",
                                      "present refused Declined", "run refused Declined"}));
}

TEST_F(CeremonyReportTest, IgnoresEveryCallAfterTheEnd) {
  const auto report = makeReport();
  report->started(Step::registering);
  report->completed();
  // This copy already holds the cancellation of the open registering step, written just before the
  // run's completion. Comparing the later trail with it shows that none of the calls below, in
  // either error overload, adds a line.
  const auto ended = trail();

  report->started(Step::sign);
  report->completed(Step::registering);
  report->cancelled(Step::registering);
  report->failed(URLError(-1001), Step::registering);
  report->failed(std::make_exception_ptr(URLError(-1001)), Step::registering);
  report->completed();
  report->cancelled();
  report->failed(Declined(true));
  report->failed(std::make_exception_ptr(std::runtime_error("late")));

  EXPECT_EQ(trail(), ended);
  EXPECT_EQ(ended, (std::vector<std::string>{"run started", "registering started",
                                             "registering cancelled", "run completed"}));
}

// The rows fix an order of precedence: teardown, the person's cancellation and a session end come
// before refusal, and what is left is a failure. The markers count by their answer, not by their
// presence: Declined(false) is reported as failed, Declined(true) as refused.
TEST_F(CeremonyReportTest, ClassifiesFailuresTeardownPersonSessionEndRefusalFailure) {
  struct Row {
    std::string label;
    std::exception_ptr error;
    std::string phase;  // as the run reports it; a step reports the same
  };
  // Takes the error by value with its concrete type, so that nothing is sliced off before it is
  // stored. It also accepts a plain int, which the last row uses as something thrown that is no
  // exception.
  const auto ptr = [](auto error) { return std::make_exception_ptr(std::move(error)); };
  const std::vector<Row> rows{
      {"task cancellation", ptr(CancellationError()), "cancelled"},
      {"cancelled URL load", ptr(URLError(URLError::cancelled)), "cancelled"},
      {"cancelled URL load as an error object", ptr(PlatformError(URLError::domain, -999)),
       "cancelled"},
      {"teardown before refusal", ptr(TornDownRefusal()), "cancelled"},
      {"person cancelled", ptr(PersonCancel(true)), "cancelled"},
      {"person did not cancel", ptr(PersonCancel(false)), "failed PersonCancel"},
      {"person before refusal", ptr(Mixed(true, false)), "cancelled"},
      {"session ended", ptr(SessionGone(true)), "cancelled"},
      {"session did not end", ptr(SessionGone(false)), "failed SessionGone"},
      {"session end before refusal", ptr(Mixed(false, true)), "cancelled"},
      {"refusal", ptr(Declined(true)), "refused Declined"},
      {"refusal that is not one", ptr(Declined(false)), "failed Declined"},
      {"refusal with no cancellation", ptr(Mixed(false, false)), "refused Mixed"},
      {"timed out URL load", ptr(URLError(URLError::timedOut)), "failed NSURLErrorDomain.-1001"},
      {"named failure", ptr(NamedTestFailure({"status", "503"})), "failed status.503"},
      {"foreign exception", ptr(std::runtime_error("detail")), "failed runtime_error"},
      {"not an exception", ptr(7), "failed int"},
  };
  for (const auto& row : rows) {
    sink = std::make_shared<RecordingDiagnostics>();
    const auto report = makeReport();
    // Rethrowing sends each std::exception through the overload that takes a reference, and the
    // int through the one that takes a pointer. The run is then failed with the pointer, so for
    // the exceptions both overloads have to agree on the phase.
    try {
      std::rethrow_exception(row.error);
    } catch (const std::exception& error) {
      report->failed(error, Step::exchange);
    } catch (...) {
      report->failed(std::current_exception(), Step::exchange);
    }
    report->failed(row.error);

    // The exchange step was never started, so its failure is reported but leaves nothing open, and
    // no cancellation comes between the two lines.
    EXPECT_EQ(trail(), (std::vector<std::string>{"run started", "exchange " + row.phase,
                                                 "run " + row.phase}))
        << row.label;
  }
}

TEST_F(CeremonyReportTest, StepReportsAroundItsBodyOnTheCoreExecutor) {
  const auto report = makeReport();
  std::vector<std::string> duringBody;
  bool onCore = false;
  const auto body = [&]() -> asio::awaitable<int> {
    // Suspends the body once, so that the step has to stay open across a resumption instead of
    // merely around a plain call.
    co_await asio::post(io, asio::use_awaitable);
    onCore = io.get_executor().running_in_this_thread();
    // A copy of the trail taken inside the body: it must hold the step's start but not yet its
    // completion.
    duringBody = trail();
    co_return 42;
  };

  EXPECT_EQ(testing::runAsync(io, report->step(Step::registering, body)), 42);
  EXPECT_TRUE(onCore);
  EXPECT_EQ(duringBody, (std::vector<std::string>{"run started", "registering started"}));
  EXPECT_EQ(trail(), (std::vector<std::string>{"run started", "registering started",
                                               "registering completed"}));
}

// Records the thread of every report.
class ThreadRecordingDiagnostics final : public Diagnostics {
 public:
  void report(const CeremonyOutcome&) noexcept override {
    // Reports come from the thread that makes the report as well as from the core's thread, so the
    // list is guarded, and reading it takes the same lock.
    std::lock_guard lock(mutex_);
    threads_.push_back(std::this_thread::get_id());
  }
  void report(const DeviceFact&) noexcept override {}

  std::vector<std::thread::id> threads() const {
    std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::thread::id> threads_;
};

// The report's executor runs on a thread of its own, while the caller runs on a second context
// driven by the test's thread. The step has to move its body and its reports over to the core and
// then bring the caller back to where it was.
TEST_F(CeremonyReportTest, AStepAwaitedOnAnotherExecutorRunsWhollyOnTheCore) {
  // Keeps io.run() from returning while the core has nothing queued; without it the core's thread
  // could end before the step is handed over.
  auto work = asio::make_work_guard(io);
  std::thread core([this] { io.run(); });
  const auto threadSink = std::make_shared<ThreadRecordingDiagnostics>();
  CeremonyReport report(Ceremony::setup, threadSink, random, io.get_executor());
  // The run's start is reported from the constructing thread, not from the core, so the thread
  // check further down begins after it.
  const auto reportedAtStart = threadSink->threads().size();

  asio::io_context elsewhere;
  std::vector<std::thread::id> bodyThreads;
  std::thread::id callerResumedOn;
  const auto body = [&]() -> asio::awaitable<int> {
    bodyThreads.push_back(std::this_thread::get_id());
    // With no executor named, this resumes on the coroutine's own executor, so the second entry
    // shows that the body stays on the core after a suspension.
    co_await asio::post(asio::use_awaitable);
    bodyThreads.push_back(std::this_thread::get_id());
    co_return 7;
  };
  const auto failing = [&]() -> asio::awaitable<void> {
    bodyThreads.push_back(std::this_thread::get_id());
    throw Declined(true);
    // Never reached, but it makes the lambda a coroutine. Without it the error would be thrown
    // when the lambda is called, not when its result is awaited.
    co_return;
  };
  const auto caller = [&]() -> asio::awaitable<int> {
    const int value = co_await report.step(Step::sign, body);
    callerResumedOn = std::this_thread::get_id();
    try {
      co_await report.step(Step::exchange, failing);
    } catch (const Declined&) {
    }
    co_return value;
  };
  const int value = testing::runAsync(elsewhere, caller());
  // Read before the join, because a joined thread no longer has an id.
  const auto coreThread = core.get_id();
  // The guard has to go first: io.run() returns only when no work is left, and joining earlier
  // would wait forever.
  work.reset();
  core.join();

  EXPECT_EQ(value, 7);
  EXPECT_EQ(callerResumedOn, std::this_thread::get_id());
  // Two entries come from the body, before and after its suspension, and one from the failing
  // step. The list has no lock of its own; it is read after the join, when the core's thread has
  // finished.
  EXPECT_EQ(bodyThreads, std::vector<std::thread::id>(3, coreThread));
  const auto threads = threadSink->threads();
  ASSERT_EQ(threads.size(), reportedAtStart + 4);  // two starts, a completion, a refusal
  for (std::size_t i = reportedAtStart; i < threads.size(); ++i) EXPECT_EQ(threads[i], coreThread);
}

// Covers a cancel that comes before the caller has reached its step and one that comes while the
// body runs. In both cases the body still starts on the core, sees the cancellation there and
// throws, and the step is reported as cancelled.
TEST_F(CeremonyReportTest, ACallerCancelledOnAnotherExecutorCancelsItsStepOnTheCore) {
  auto work = asio::make_work_guard(io);
  std::thread core([this] { io.run(); });
  const auto report = makeReport();
  for (const bool beforeTheStep : {false, true}) {
    SCOPED_TRACE(beforeTheStep ? "cancelled before the step" : "cancelled during the step");
    // These flags are written on the core's thread and read by the test's thread, hence the
    // atomics.
    std::atomic<bool> started = false;
    std::atomic<bool> onCore = false;
    const auto body = [&]() -> asio::awaitable<void> {
      onCore = io.get_executor().running_in_this_thread();
      started = true;
      // Loops until the cancellation arrives from the other executor. The post on each pass gives
      // the core a turn to deliver it; a loop without a suspension would keep the core's only
      // thread busy.
      for (;;) {
        const bool cancelled = co_await isCancelled();
        if (cancelled) break;
        co_await asio::post(asio::use_awaitable);
      }
      throw CancellationError();
    };
    asio::io_context elsewhere;
    auto caller = Task<void>::spawn(elsewhere.get_executor(), [&]() -> asio::awaitable<void> {
      co_await report->step(Step::sign, body);
    });
    // The other context has not been polled yet, so the caller's coroutine has not reached the
    // step when this cancel arrives.
    if (beforeTheStep) caller.cancel();
    while (!started) {
      elsewhere.poll();
      // A context that runs out of handlers is marked as stopped, and later polls would then do
      // nothing. It does run out here, while the step is busy on the core.
      elsewhere.restart();
      std::this_thread::yield();
    }
    // In the round that was cancelled early this is a second cancel, and the trail must still show
    // a single cancellation for the step.
    caller.cancel();
    EXPECT_THROW(testing::runAsync(elsewhere, caller.value()), CancellationError);
    EXPECT_TRUE(onCore);
  }
  work.reset();
  core.join();
  // Both rounds share one report, so the step's start and cancellation appear twice after a single
  // run start, and the run itself stays open.
  EXPECT_EQ(trail(), (std::vector<std::string>{"run started", "sign started", "sign cancelled",
                                               "sign started", "sign cancelled"}));
}

TEST_F(CeremonyReportTest, StepPassesOnTheBodysOwnErrorAfterReportingIt) {
  struct Row {
    std::string label;
    std::exception_ptr error;
    std::string outcome;
  };
  const std::vector<Row> rows{
      {"failure", std::make_exception_ptr(URLError(-1004)), "sign failed NSURLErrorDomain.-1004"},
      {"refusal", std::make_exception_ptr(Declined(true)), "sign refused Declined"},
      {"cancellation", std::make_exception_ptr(CancellationError()), "sign cancelled"},
  };
  for (const auto& row : rows) {
    sink = std::make_shared<RecordingDiagnostics>();
    const auto report = makeReport();
    const std::exception_ptr thrown = row.error;
    const auto body = [this, &thrown]() -> asio::awaitable<void> {
      co_await asio::post(io, asio::use_awaitable);
      std::rethrow_exception(thrown);
    };

    std::exception_ptr caught;
    try {
      testing::runAsync(io, report->step(Step::sign, body));
    } catch (...) {
      caught = std::current_exception();
    }
    // Exception pointers are equal only when they refer to the same exception object, so this
    // fails for a copy or a wrapper of the error, not just for one of another type.
    EXPECT_EQ(caught, thrown) << row.label << ": not the body's own error";
    EXPECT_EQ(trail(), (std::vector<std::string>{"run started", "sign started", row.outcome}))
        << row.label;
  }
}

// With a null report the free function step still runs the body once and passes on its value or
// its error. With a real report the same call adds the start and the completion, so callers need
// no branch of their own.
TEST_F(CeremonyReportTest, StepOfAnAbsentReportOnlyRunsTheBody) {
  int runs = 0;
  const auto body = [&]() -> asio::awaitable<std::string> {
    ++runs;
    co_return "value";
  };
  EXPECT_EQ(testing::runAsync(io, step(nullptr, Step::sign, body)), "value");
  EXPECT_EQ(runs, 1);

  const auto failing = [&]() -> asio::awaitable<void> {
    co_await asio::post(io, asio::use_awaitable);
    throw Declined(true);
  };
  EXPECT_THROW(testing::runAsync(io, step(nullptr, Step::sign, failing)), Declined);

  const auto report = makeReport();
  EXPECT_EQ(testing::runAsync(io, step(report.get(), Step::sign, body)), "value");
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(trail(), (std::vector<std::string>{"run started", "sign started", "sign completed"}));
}

// A repeated start is reported again, but the step stays open only once: a single completion
// closes it, and the run's end adds no cancellation.
TEST_F(CeremonyReportTest, StartingAnOpenStepAgainReportsBothStartsAndOneCompletion) {
  const auto report = makeReport();
  report->started(Step::code);
  report->started(Step::code);
  report->completed(Step::code);
  report->completed();

  EXPECT_EQ(trail(), (std::vector<std::string>{"run started", "code started", "code started",
                                               "code completed", "run completed"}));
}

// A sink that calls back into the report from another thread while it is being
// told of an outcome: that works only if the report holds no lock meanwhile.
class ReenteringSink final : public Diagnostics {
 public:
  void report(const CeremonyOutcome& outcome) noexcept override {
    // Only the start of gate triggers the call back. The run's start arrives while the target is
    // still null, and the nested completion of gate fails the phase test, so the sink does not
    // re-enter without end.
    if (target && outcome.step == Step::gate &&
        outcome.phase == CeremonyOutcome::Phase::started()) {
      // Kept beyond this call: should the report hold its lock, the other
      // thread finishes once this call returns, and the test fails instead of
      // hanging.
      other = std::async(std::launch::async, [report = target] { report->completed(Step::gate); });
      reentered = other.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    }
    // Recorded after the nested call has returned, which is why the expected trail has gate's
    // completion ahead of its start.
    recording.report(outcome);
  }
  void report(const DeviceFact&) noexcept override {}

  CeremonyReport* target = nullptr;
  std::future<void> other;
  bool reentered = false;
  RecordingDiagnostics recording;
};

TEST_F(CeremonyReportTest, CallsTheSinkOutsideItsLock) {
  const auto reentering = std::make_shared<ReenteringSink>();
  CeremonyReport report(Ceremony::setup, reentering, random, io.get_executor());
  reentering->target = &report;

  report.started(Step::gate);
  // The other thread may still be using the report if the sink gave up after ten seconds. The
  // report is a local, so the test waits for that thread before the report can go out of scope.
  reentering->other.wait();

  EXPECT_TRUE(reentering->reentered);
  EXPECT_EQ(describe(reentering->recording.outcomes()),
            (std::vector<std::string>{"run started", "gate completed", "gate started"}));
}

TEST_F(CeremonyReportTest, StepOutcomesFromManyThreadsAreNeitherLostNorDoubled) {
  constexpr int threads = 8;
  constexpr int rounds = 500;
  const auto report = makeReport();
  // Holds every worker until all eight are ready, so that their loops overlap instead of running
  // one after another.
  std::latch go(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    // Each worker gets a step of its own, captured by value, so the starts and completions of one
    // step come from one thread and only the report's shared state is contended.
    workers.emplace_back([&, step = allCeremonySteps()[t]] {
      go.arrive_and_wait();
      for (int i = 0; i < rounds; ++i) {
        report->started(step);
        report->completed(step);
      }
    });
  }
  for (auto& worker : workers) worker.join();
  report->completed();

  // The interleaving differs from one run to the next, so lines are counted and not compared in
  // order: 500 starts and 500 completions for each of eight steps, plus the run's two lines, 8002
  // in all.
  std::map<std::string, int> counts;
  for (const auto& line : trail()) ++counts[line];
  std::map<std::string, int> expected{{"run started", 1}, {"run completed", 1}};
  for (int t = 0; t < threads; ++t) {
    const std::string step(rawValue(allCeremonySteps()[t]));
    expected[step + " started"] = rounds;
    expected[step + " completed"] = rounds;
  }
  EXPECT_EQ(counts, expected);
}

// Eight threads end the same run at once in three different ways, and the first one must win
// completely. Fifty attempts give the race many chances to show.
TEST_F(CeremonyReportTest, ConcurrentEndsGiveOneEndAndOneCancellationPerOpenStep) {
  constexpr int threads = 8;
  for (int attempt = 0; attempt < 50; ++attempt) {
    sink = std::make_shared<RecordingDiagnostics>();
    const auto report = makeReport();
    report->started(Step::broker);
    report->started(Step::processing);
    report->started(Step::liveness);

    std::latch go(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&, t] {
        go.arrive_and_wait();
        switch (t % 3) {
          case 0:
            report->completed();
            break;
          case 1:
            report->cancelled();
            break;
          default:
            report->failed(std::make_exception_ptr(URLError(-1005)));
            break;
        }
      });
    }
    for (auto& worker : workers) worker.join();

    const auto lines = trail();
    // One run start, three step starts, three cancellations and one end make eight. A second end,
    // or a step cancelled twice, would lengthen the trail.
    ASSERT_EQ(lines.size(), 8u) << "attempt " << attempt;
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.begin() + 7),
              (std::vector<std::string>{"broker cancelled", "processing cancelled",
                                        "liveness cancelled"}));
    // Any of the three endings may win the race, so only the start of the last line is checked: it
    // must belong to the run, after all the cancellations.
    EXPECT_EQ(lines[7].rfind("run ", 0), 0u) << lines[7];
  }
}

}  // namespace
}  // namespace kavori
