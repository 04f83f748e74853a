/*
 * Replays tables of outcomes against the two memories behind ceremony reporting: CeremonyTiming,
 * which answers with a duration, and RunFailures, which answers whether a failure is a new issue.
 * Each row gives a time, a run, a step and a phase together with the expected answer. One shared
 * routine drives both through a manual clock, so expiry after an hour is tested without waiting.
 * Rows build on each other, since every answer depends on what the memory has kept from the rows
 * before.
 */
#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <optional>
#include <string>
#include <vector>

#include "AppFoundation/CeremonyTiming.hpp"
#include "AppFoundation/RunFailures.hpp"
#include "TestErrors.hpp"
#include "testing/FixedRandom.hpp"
#include "testing/ManualClock.hpp"

namespace kavori {
namespace {

using Step = CeremonyStep;
using Phase = CeremonyOutcome::Phase;

// The tables are written for this figure: a record 3600 seconds old still counts, while one of
// 3600.5 or 3601 is gone. Changing it means changing those rows.
constexpr TimeInterval maxAge = 3600;

// One outcome of a sequence: when it is reported (seconds after the first),
// which of two runs, which step (none for the run), what happened, and what
// the memory under test answers.
template <class Answer>
struct Event {
  // Must not decrease within a sequence, because the clock is moved forward by the difference to
  // the row before.
  TimeInterval at;
  // An index into the two runs that replay makes, so 0 or 1.
  int run;
  std::optional<Step> step;
  Phase phase;
  Answer expected;
};

template <class Answer>
struct Sequence {
  std::string label;
  std::vector<Event<Answer>> events;
};

// Two failures built from the same name have to compare equal: RunFailures recognises a failure
// that travels on by comparing it with the recorded one.
Phase failed(const std::string& name) {
  return Phase::failed(failureNamed(name));
}
Phase refused(const std::string& name) {
  return Phase::refused(failureNamed(name));
}

// Replays each sequence on a fresh memory, reading instants from a manual
// uptime clock as the reporting adapter does.
template <class Memory, class Answer, class Ask>
void replay(const std::vector<Sequence<Answer>>& sequences, Ask ask) {
  for (const auto& sequence : sequences) {
    asio::io_context io;
    testing::ManualClock clock(io);
    testing::FixedRandom random;
    // Two runs with ids of their own, so that a sequence can show that what happens to one leaves
    // the other's records alone.
    const std::vector<CeremonyRun> runs{CeremonyRun(random), CeremonyRun(random)};
    Memory memory(maxAge);
    const TimeInterval origin = clock.uptime();
    for (std::size_t i = 0; i < sequence.events.size(); ++i) {
      const auto& event = sequence.events[i];
      // Turns the row's time since the first event into a step from the current time: rows at 0,
      // 2.5 and 3 advance the clock by 0, 2.5 and 0.5. Rows with equal times do not move it.
      clock.advance(origin + event.at - clock.uptime());
      const CeremonyOutcome outcome{Ceremony::setup, runs[event.run], event.step, event.phase};
      // Asking also changes the memory, so it is done exactly once per row, and a mismatch does
      // not stop the rows after it.
      EXPECT_EQ(ask(memory, outcome, clock.uptime()), event.expected)
          << sequence.label << ", event " << i + 1;
    }
  }
}

using Duration = std::optional<TimeInterval>;
constexpr Duration none = std::nullopt;

// Most steps keep their first start through retries: gate started at 0, failed at 3 and started
// again at 4 completes at 5 with a duration of 5. Exchange and mrzScan are measured from the
// newest attempt instead, so a restart at 4 and an end at 6 give 2. A completion uses up the
// start; a failure, refusal or cancellation of a step does not.
TEST(CeremonyTimingTest, MeasuresEachOutcomeFromTheFirstStartOfItsRunOrStep) {
  const std::vector<Sequence<Duration>> sequences{
      {"a step completes once",
       {{0, 0, Step::gate, Phase::started(), none},
        {2.5, 0, Step::gate, Phase::completed(), 2.5},
        {3, 0, Step::gate, Phase::completed(), none}}},
      {"a second start is ignored",
       {{0, 0, Step::gate, Phase::started(), none},
        {1, 0, Step::gate, Phase::started(), none},
        {4, 0, Step::gate, Phase::completed(), 4.0}}},
      {"a failed step that is retried is measured from its first start",
       {{0, 0, Step::gate, Phase::started(), none},
        {3, 0, Step::gate, failed("X"), 3.0},
        {4, 0, Step::gate, Phase::started(), none},
        {5, 0, Step::gate, Phase::completed(), 5.0}}},
      {"a refused or cancelled step keeps its start",
       {{0, 0, Step::gate, Phase::started(), none},
        {1, 0, Step::gate, refused("X"), 1.0},
        {2, 0, Step::gate, Phase::cancelled(), 2.0},
        {3, 0, Step::gate, Phase::completed(), 3.0}}},
      {"an exchange is measured from each new attempt",
       {{0, 0, Step::exchange, Phase::started(), none},
        {3, 0, Step::exchange, failed("X"), 3.0},
        {4, 0, Step::exchange, Phase::started(), none},
        {6, 0, Step::exchange, Phase::completed(), 2.0}}},
      {"a scan is measured from each new attempt",
       {{0, 0, Step::mrzScan, Phase::started(), none},
        {3, 0, Step::mrzScan, Phase::cancelled(), 3.0},
        {4, 0, Step::mrzScan, Phase::started(), none},
        {6, 0, Step::mrzScan, refused("X"), 2.0}}},
      {"the run's end forgets the starts of its steps, not other runs'",
       {{0, 0, std::nullopt, Phase::started(), none},
        {1, 0, Step::gate, Phase::started(), none},
        {1, 1, Step::gate, Phase::started(), none},
        {5, 0, std::nullopt, Phase::completed(), 5.0},
        {6, 0, Step::gate, Phase::completed(), none},
        {6, 0, std::nullopt, Phase::failed(failureNamed("X")), none},
        {7, 1, Step::gate, Phase::completed(), 6.0}}},
      {"a run that fails without a recorded start of its own still forgets its steps",
       {{0, 0, Step::gate, Phase::started(), none},
        {1, 0, std::nullopt, failed("X"), none},
        {2, 0, Step::gate, Phase::completed(), none}}},
      {"a start exactly the maximum age old still counts",
       {{0, 0, Step::gate, Phase::started(), none},
        {3600, 0, Step::gate, Phase::completed(), 3600.0}}},
      {"a start older than the maximum age is forgotten",
       {{0, 0, Step::gate, Phase::started(), none},
        {3600.5, 0, Step::gate, Phase::completed(), none}}},
      {"a start after an expired one counts afresh",
       {{0, 0, Step::gate, Phase::started(), none},
        {3601, 0, Step::gate, Phase::started(), none},
        {3602, 0, Step::gate, Phase::completed(), 1.0}}},
      {"an outcome without a recorded start gives nothing and leaves the others",
       {{0, 0, Step::gate, Phase::started(), none},
        {1, 0, Step::sign, Phase::completed(), none},
        {1, 1, Step::gate, Phase::completed(), none},
        {2, 0, Step::gate, Phase::completed(), 2.0}}},
  };
  replay<CeremonyTiming>(sequences, [](CeremonyTiming& timing, const CeremonyOutcome& outcome,
                                       TimeInterval now) { return timing.measure(outcome, now); });
}

// In the first sequence gate's X is new, sign's X is the same failure passed on, and the run's X
// is too, but it also erases the record. That is why gate's X at 3 seconds counts again.
TEST(RunFailuresTest, CountsAFailureThatTravelsOnAsOneIssue) {
  // A refusal or cancellation clears the record only when it is the run's own. After gate fails
  // with X, sign may be refused and cancelled, and sign's later X is still no new issue because
  // gate's record is there to match it.
  const std::vector<Sequence<bool>> sequences{
      {"the same failure reported on by another step and by the run",
       {{0, 0, Step::gate, failed("X"), true},
        {1, 0, Step::sign, failed("X"), false},
        {2, 0, std::nullopt, failed("X"), false},
        {3, 0, Step::gate, failed("X"), true}}},
      {"the same step failing again",
       {{0, 0, Step::gate, failed("X"), true}, {1, 0, Step::gate, failed("X"), true}}},
      {"another failure",
       {{0, 0, Step::gate, failed("X"), true}, {1, 0, Step::sign, failed("Y"), true}}},
      {"a run failure without a step failure before it", {{0, 0, std::nullopt, failed("X"), true}}},
      {"a step start clears the record",
       {{0, 0, Step::gate, failed("X"), true},
        {1, 0, Step::sign, Phase::started(), false},
        {2, 0, Step::sign, failed("X"), true}}},
      {"a step completion clears the record",
       {{0, 0, Step::gate, failed("X"), true},
        {1, 0, Step::gate, Phase::completed(), false},
        {2, 0, std::nullopt, failed("X"), true}}},
      {"a step's refusal or cancellation is no issue and keeps the record",
       {{0, 0, Step::gate, failed("X"), true},
        {1, 0, Step::sign, refused("X"), false},
        {2, 0, Step::sign, Phase::cancelled(), false},
        {3, 0, Step::sign, failed("X"), false}}},
      {"the run's refusal is no issue and forgets the record",
       {{0, 0, Step::gate, refused("X"), false},
        {1, 0, Step::gate, failed("X"), true},
        {2, 0, std::nullopt, refused("X"), false},
        {3, 0, std::nullopt, failed("X"), true}}},
      {"the run's cancellation forgets the record",
       {{0, 0, Step::gate, failed("X"), true},
        {1, 0, std::nullopt, Phase::cancelled(), false},
        {2, 0, Step::sign, failed("X"), true}}},
      {"runs are remembered apart",
       {{0, 0, Step::gate, failed("X"), true},
        {1, 1, Step::sign, failed("X"), true},
        {2, 1, Step::sign, Phase::started(), false},
        {3, 0, Step::sign, failed("X"), false}}},
      {"a record exactly the maximum age old still counts",
       {{0, 0, Step::gate, failed("X"), true}, {3600, 0, std::nullopt, failed("X"), false}}},
      {"a record older than the maximum age is forgotten",
       {{0, 0, Step::gate, failed("X"), true}, {3601, 0, std::nullopt, failed("X"), true}}},
  };
  replay<RunFailures>(sequences, [](RunFailures& failures, const CeremonyOutcome& outcome,
                                    TimeInterval now) { return failures.isIssue(outcome, now); });
}

}  // namespace
}  // namespace kavori
