#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CoreExecutorTest.hpp"
#include "platform/Async.hpp"
#include "platform/Observation.hpp"
#include "platform/Observed.hpp"
#include "testing/Async.hpp"
#include "testing/ManualClock.hpp"

namespace kavori {
namespace {

using testing::runAsync;

// An observable model in the manner of the app's: stored observed values and
// a computed one that reads them.
class PassesModel {
 public:
  bool running() const { return running_.get(); }
  bool couldNotList() const { return couldNotList_.get(); }
  std::optional<std::string> profile() const { return profile_.get(); }
  // Reading the pass state reads `running`, and `couldNotList` only when no
  // pass runs.
  std::string pass() const {
    if (running()) return "listing";
    return couldNotList() ? "notListed" : "idle";
  }

  Observed<bool> running_{false};
  Observed<bool> couldNotList_{false};
  Observed<std::optional<std::string>> profile_{std::nullopt};
};

class ObservationTest : public CoreExecutorTest {
 protected:
  PassesModel model;
};

TEST_F(ObservationTest, AChangeOfSomethingReadFiresOnceAndOnlyForARealChange) {
  int fired = 0;
  const std::string state = withObservationTracking([&] { return model.pass(); }, [&] { ++fired; });
  EXPECT_EQ(state, "idle");
  EXPECT_FALSE(model.profile_.set(std::nullopt));
  EXPECT_TRUE(model.profile_.set(std::string("Ada")));  // not read
  EXPECT_FALSE(model.couldNotList_.set(false));         // read, but equal
  EXPECT_EQ(fired, 0);
  EXPECT_TRUE(model.couldNotList_.set(true));
  EXPECT_EQ(fired, 1);
  model.running_.set(true);
  model.couldNotList_.set(false);
  EXPECT_EQ(fired, 1);
}

TEST_F(ObservationTest, OnlyWhatTheLastRunReadIsTracked) {
  // With a pass running, `couldNotList` is not read, so its change is not heard.
  model.running_.set(true);
  int fired = 0;
  withObservationTracking([&] { return model.pass(); }, [&] { ++fired; });
  model.couldNotList_.set(true);
  EXPECT_EQ(fired, 0);
  model.running_.set(false);
  EXPECT_EQ(fired, 1);
}

TEST_F(ObservationTest, ReplaceTellsObserversEvenOfAnEqualValue) {
  Observed<std::function<void()>> install;
  int fired = 0;
  withObservationTracking([&] { (void)install.get(); }, [&] { ++fired; });
  install.replace(nullptr);
  EXPECT_EQ(fired, 1);
}

TEST_F(ObservationTest, TheStreamSignalsAtOnceThenOncePerChangeOfWhatTheActionRead) {
  std::vector<std::string> seen;
  auto stream = observationChanges(ex, [&] { seen.push_back(model.pass()); });
  int signals = 0;
  auto reader = Task<void>::spawn(ex, [&, stream]() -> asio::awaitable<void> {
    for (;;) {
      const auto signal = co_await stream.next();
      if (!signal) break;
      ++signals;
    }
  });
  clock.drain();
  EXPECT_EQ(signals, 1);  // before any change
  EXPECT_EQ(seen, (std::vector<std::string>{"idle"}));

  model.profile_.set(std::string("Ada"));  // not read: nothing
  clock.drain();
  EXPECT_EQ(signals, 1);

  model.running_.set(true);
  clock.drain();
  EXPECT_EQ(signals, 2);
  // Tracked again, now without `couldNotList`.
  model.couldNotList_.set(true);
  clock.drain();
  EXPECT_EQ(signals, 2);
  model.running_.set(false);
  clock.drain();
  EXPECT_EQ(signals, 3);
  EXPECT_EQ(seen, (std::vector<std::string>{"idle", "listing", "notListed"}));

  reader.cancel();
  clock.drain();
  EXPECT_TRUE(reader.isFinished());
  // The tracking ended with the stream: the action does not run again.
  model.couldNotList_.set(false);
  model.running_.set(true);
  clock.drain();
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(ObservationTest, ABurstOfChangesWhileTheReaderIsBusyYieldsOneSignal) {
  auto stream = observationChanges(ex, [&] { (void)model.pass(); });
  std::vector<double> signalledAt;
  auto reader = Task<void>::spawn(ex, [&, stream]() -> asio::awaitable<void> {
    for (;;) {
      const auto signal = co_await stream.next();
      if (!signal) break;
      signalledAt.push_back(clock.uptime() - 1000);
      co_await clock.sleep(10);  // a slow refresh
    }
  });
  clock.drain();
  // While the first refresh runs, three changes, each of a value read by the
  // action as it was then tracked.
  model.running_.set(true);
  clock.advance(1);
  model.running_.set(false);
  clock.advance(1);
  model.couldNotList_.set(true);
  clock.advance(30);
  EXPECT_EQ(signalledAt, (std::vector<double>{0, 10}));
  reader.cancel();
  clock.drain();
}

TEST_F(ObservationTest, ObservingTwoModelsAndNestedTrackingBothHearAChange) {
  PassesModel other;
  int outer = 0;
  int inner = 0;
  withObservationTracking(
      [&] {
        (void)model.running();
        withObservationTracking([&] { (void)other.profile(); }, [&] { ++inner; });
      },
      [&] { ++outer; });
  other.profile_.set(std::string("Grace"));
  EXPECT_EQ(inner, 1);
  EXPECT_EQ(outer, 1);
  model.running_.set(true);
  EXPECT_EQ(outer, 1);
}

}  // namespace
}  // namespace kavori
