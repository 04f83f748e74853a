#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/DeviceSighting.hpp"
#include "testing/Async.hpp"
#include "testing/CaptureLogSink.hpp"
#include "testing/ManualClock.hpp"
#include "testing/ScriptedDeviceClient.hpp"

namespace kavori {
namespace {

// 2026-01-15 22:50 in Berlin (21:50 UTC).
constexpr double start1970 = 1768513800;

class FakeDeviceIdStore final : public DeviceIdStore {
 public:
  asio::awaitable<std::optional<std::string>> deviceId() override {
    ++reads;
    if (failing) throw std::runtime_error("keychain unavailable");
    co_return id;
  }
  asio::awaitable<void> setDeviceId(std::string_view deviceId) override {
    id = std::string(deviceId);
    co_return;
  }

  std::optional<std::string> id = "device-1";
  bool failing = false;
  int reads = 0;
};

using testing::ScriptedDeviceClient;
using Sighting = ScriptedDeviceClient::Sighting;

class DeviceSightingTest : public ::testing::Test {
 protected:
  void report() { testing::runAsync(io, sighting.report()); }
  Task<void> startReport() {
    return Task<void>::spawn(io.get_executor(), [this] { return sighting.report(); });
  }
  std::vector<LogRecord> logs() { return capture.sink().records("DeviceSighting"); }
  // Lets the one held sighting go; the calls after it are not held.
  void releaseHeldSighting() {
    client->seenCalls.hold = false;
    EXPECT_TRUE(client->seenCalls.releaseOne());
  }

  asio::io_context io;
  std::shared_ptr<testing::ManualClock> clock =
      std::make_shared<testing::ManualClock>(io, Date::fromTimeIntervalSince1970(start1970));
  std::shared_ptr<FakeDeviceIdStore> ids = std::make_shared<FakeDeviceIdStore>();
  std::shared_ptr<ScriptedDeviceClient> client = std::make_shared<ScriptedDeviceClient>();
  std::optional<bool> unlock;
  testing::ScopedLogCapture capture;
  DeviceSighting sighting{io.get_executor(),
                          ids,
                          client,
                          [this]() -> asio::awaitable<std::optional<bool>> { co_return unlock; },
                          Calendar("Europe/Berlin"),
                          clock};
};

TEST_F(DeviceSightingTest, WithoutADeviceIdentifierNothingIsSentOrRemembered) {
  ids->id.reset();
  report();
  EXPECT_TRUE(client->sightings.empty());
  ids->id = "device-1";
  report();  // not skipped: the first report remembered nothing
  EXPECT_EQ(client->sightings, (std::vector<Sighting>{{"device-1", std::nullopt}}));
  EXPECT_TRUE(logs().empty());
}

TEST_F(DeviceSightingTest, OncePerCalendarDayOfTheLocalTimeZone) {
  report();
  clock->advance(10 * 60);  // 23:00, same day
  report();
  EXPECT_EQ(client->sightings.size(), 1u);

  // 00:10 in Berlin is the next day there, though still the same day in UTC.
  clock->advance(70 * 60);
  report();
  EXPECT_EQ(client->sightings.size(), 2u);
  clock->advance(23 * 3600);  // 23:10 the same day
  report();
  EXPECT_EQ(client->sightings.size(), 2u);
  clock->advance(3600);
  report();
  EXPECT_EQ(client->sightings, (std::vector<Sighting>(3, Sighting{"device-1", std::nullopt})));
}

TEST_F(DeviceSightingTest, AChangedValueIsSentAgainTheSameDay) {
  report();
  unlock = true;
  report();
  report();
  unlock = false;
  report();
  unlock.reset();
  report();
  EXPECT_EQ(client->sightings, (std::vector<Sighting>{{"device-1", std::nullopt},
                                                      {"device-1", true},
                                                      {"device-1", false},
                                                      {"device-1", std::nullopt}}));
}

TEST_F(DeviceSightingTest, ADeviceTheServerDoesNotKnowIsNeverSightedAgainInThisProcess) {
  client->seenAnswers.queueFailure(MarkDeviceSeenError());
  report();
  ASSERT_EQ(client->sightings.size(), 1u);

  // Not on a later day, not with another value, not after a new registration.
  clock->advance(2 * 86400);
  unlock = true;
  ids->id = "device-2";
  report();
  EXPECT_EQ(client->sightings.size(), 1u);
  EXPECT_EQ(ids->reads, 1);
  EXPECT_TRUE(logs().empty());
}

TEST_F(DeviceSightingTest, AFailedCallIsLoggedAndTheNextReportSendsAgain) {
  report();  // a success that a failure must forget
  clock->advance(86400);
  client->seenAnswers.queueFailure(URLError(URLError::notConnectedToInternet));
  report();
  const auto records = logs();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, LogLevel::error);
  EXPECT_EQ(records[0].format, "markSeen failed: {}: {}");
  ASSERT_EQ(records[0].arguments.size(), 2u);
  EXPECT_EQ(records[0].arguments[0].text, "URLError");
  EXPECT_TRUE(records[0].arguments[0].isPublic);
  EXPECT_FALSE(records[0].arguments[1].isPublic);

  report();  // the same day, but nothing is remembered
  report();  // now it is
  EXPECT_EQ(client->sightings.size(), 3u);
}

TEST_F(DeviceSightingTest, AFailedIdentifierReadIsLoggedAndForgetsTheLastSighting) {
  report();
  ids->failing = true;
  report();
  EXPECT_EQ(client->sightings.size(), 1u);
  const auto records = logs();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].arguments[0].text, "runtime_error");
  EXPECT_EQ(records[0].redacted(), "markSeen failed: runtime_error: <private>");

  ids->failing = false;
  report();  // the same day and value, but the failure emptied the memory
  EXPECT_EQ(client->sightings.size(), 2u);
}

TEST_F(DeviceSightingTest, ConcurrentReportsRunOneAfterTheOther) {
  client->seenCalls.hold = true;
  auto first = startReport();
  auto second = startReport();
  clock->drain();
  // The second waits for the first, which waits for the server.
  EXPECT_EQ(client->sightings.size(), 1u);
  EXPECT_FALSE(first.isFinished());
  EXPECT_FALSE(second.isFinished());

  releaseHeldSighting();
  clock->drain();
  EXPECT_TRUE(first.isFinished());
  EXPECT_TRUE(second.isFinished());
  EXPECT_EQ(client->sightings.size(), 1u);  // the second found the first's sighting

  // After a failed first, the second sends.
  clock->advance(86400);
  client->seenCalls.hold = true;
  client->seenAnswers.queueFailure(URLError(URLError::notConnectedToInternet));
  auto third = startReport();
  auto fourth = startReport();
  clock->drain();
  releaseHeldSighting();
  clock->drain();
  EXPECT_TRUE(fourth.isFinished());
  EXPECT_EQ(client->sightings.size(), 3u);
}

TEST_F(DeviceSightingTest, ASightingOutlivesItsCancelledCallerAndCountsFromTheServersAnswer) {
  // 23:59 in Berlin; the server answers after midnight.
  clock->advance(69 * 60);
  client->seenCalls.hold = true;
  auto caller = startReport();
  clock->drain();
  caller.cancel();
  clock->advance(2 * 60);
  releaseHeldSighting();
  clock->drain();
  EXPECT_TRUE(caller.isFinished());

  // The sighting was recorded at 00:01, so 00:05 is the same day.
  clock->advance(4 * 60);
  report();
  EXPECT_EQ(client->sightings.size(), 1u);
}

}  // namespace
}  // namespace kavori
