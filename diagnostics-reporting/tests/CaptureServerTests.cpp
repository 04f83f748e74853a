/*
 * Runs the adapter over the real envelope client against an HTTP server on the loopback address
 * and checks what arrives. SetUp starts the adapter with sharing on and waits for the install
 * identifier, so a test begins with the user already set. A test queues replies, reports, calls
 * send to push the records out, and then reads them back through envelopes() and items(). The
 * adapter and the client share a manual clock, which moves only when a test advances it.
 */
#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "diagnostics-reporting/ReportingDiagnostics.hpp"
#include "platform/CurlHTTPClient.hpp"
#include "platform/EnvelopeReportingClient.hpp"
#include "testing/Async.hpp"
#include "testing/Eventually.hpp"
#include "testing/FixedRandom.hpp"
#include "testing/ManualClock.hpp"
#include "testing/ReceivedEnvelope.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestHTTPServer.hpp"

namespace kavori {
namespace {

using nlohmann::json;
using testing::ReceivedEnvelope;
using testing::TestReply;
using Phase = CeremonyOutcome::Phase;

// One flag stands behind both answers. SetUp starts the adapter while it is true, so turning it
// off later changes consent but not the options already given to the client.
struct SwitchableSharing final : DiagnosticsSharing {
  std::atomic<bool> on{true};
  bool sharesDiagnostics() const override { return on; }
  bool isOn() const override { return on; }
};

bool eventually(const std::function<bool()>& condition) {
  return testing::eventually(condition, std::chrono::seconds(5));
}

// The adapter over the real client, reporting to a capture server on this
// machine as it would to a self-hosted tracker.
class CaptureServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock is a member of the fixture, so the handle's deleter does nothing; the default one
    // would delete an object that didn't come from new.
    const auto clockHandle = std::shared_ptr<Clock>(&clock, [](Clock*) {});
    client = std::make_shared<EnvelopeReportingClient>(EnvelopeReportingClient::Ports{
        std::make_shared<CurlHTTPClient>(pool), clockHandle,
        std::make_shared<testing::FixedRandom>(), temp.path() / "reporting" / "app", std::nullopt});
    // The port is the one the server got, and the DSN's last part, 42, is what envelopes() looks
    // for in the request path.
    adapter = std::make_unique<ReportingDiagnostics>(
        DiagnosticsDestination{"http://public@127.0.0.1:" + std::to_string(server.port()) + "/42",
                               DiagnosticsEnvironment::test},
        DiagnosticsTarget::app, sharing, client,
        std::make_shared<InMemoryBundle>(PlistDictionary{{"CFBundleVersion", PlistValue("45")}}),
        clockHandle, io.get_executor());
    adapter->start([]() -> asio::awaitable<std::optional<std::string>> { co_return "install-1"; });
    // Runs the identifier coroutine to its end; an event reported earlier would have no user.
    testing::drain(io);
  }
  void TearDown() override {
    // Both handles are dropped while the clock, pool and server members are still alive.
    adapter.reset();
    client.reset();
  }

  // Parses the received requests anew on each call. A body that can't be parsed fails the test but
  // is skipped, so the others are still returned.
  std::vector<ReceivedEnvelope> envelopes() const {
    std::vector<ReceivedEnvelope> found;
    for (const auto& request : server.received()) {
      EXPECT_EQ(request.target, "/api/42/envelope/");
      auto envelope = ReceivedEnvelope::parse(request.body);
      EXPECT_TRUE(envelope);
      if (envelope) found.push_back(std::move(*envelope));
    }
    return found;
  }
  // Flattens the items of all envelopes, so a test doesn't depend on how the client split its
  // records among requests.
  std::vector<json> items(std::string_view type) const {
    std::vector<json> found;
    for (const auto& envelope : envelopes()) {
      for (const auto& item : envelope.itemsOfType(type)) found.push_back(item.json());
    }
    return found;
  }
  // The outcomes share the fixture's run, which lets the adapter pair a step's start with its
  // failure.
  CeremonyOutcome outcome(std::optional<CeremonyStep> step, Phase phase) const {
    return CeremonyOutcome{Ceremony::passkeyAssertion, run, step, std::move(phase)};
  }

  // Declared before the clock, which is built on it, so it is also destroyed after it.
  asio::io_context io;
  testing::ManualClock clock{io};
  WorkerPool pool{2};
  testing::TestHTTPServer server;
  testing::TempDir temp;
  // Must stay above run, which is built from it.
  testing::FixedRandom random;
  const CeremonyRun run{random};
  const FailureCase failure{URLError(URLError::timedOut)};
  std::shared_ptr<SwitchableSharing> sharing = std::make_shared<SwitchableSharing>();
  std::shared_ptr<EnvelopeReportingClient> client;
  std::unique_ptr<ReportingDiagnostics> adapter;
};

TEST_F(CaptureServerTest, CeremonyFailureArrivesAsOneEventWithItsTrailAndTheMetrics) {
  for (int i = 0; i < 4; ++i) server.enqueue(TestReply{200, {}, "{}"});
  adapter->report(outcome(std::nullopt, Phase::started()));
  adapter->report(outcome(CeremonyStep::sign, Phase::started()));
  adapter->report(DeviceFact::deviceLockMissing(DeviceLockCheckpoint::passkeyAssertion));
  adapter->report(outcome(CeremonyStep::sign, Phase::failed(failure)));
  // Nobody advances the manual clock here, so the limit of 1000 can't run out while the records
  // are delivered.
  adapter->send(1000);

  const auto events = items("event");
  // The two starts and the device fact are breadcrumbs; only the failed step is an event.
  ASSERT_EQ(events.size(), 1u);
  const json& event = events[0];
  EXPECT_EQ(event["level"], "error");
  EXPECT_EQ(event["message"]["formatted"], "passkey_assertion sign failed: " + failure.name());
  EXPECT_EQ(event["fingerprint"], json::array({"passkey_assertion", "sign", failure.name()}));
  // The ceremony's own tags are joined by channel and target, which start put on the scope.
  EXPECT_EQ(event["tags"], (json{{"ceremony", "passkey_assertion"},
                                 {"channel", "direct"},
                                 {"failure", failure.name()},
                                 {"phase", "failed"},
                                 {"run", run.id()},
                                 {"step", "sign"},
                                 {"target", "app"}}));
  EXPECT_EQ(event["user"]["id"], "install-1");
  EXPECT_EQ(event["environment"], "test");
  EXPECT_EQ(event["dist"], "45");
  std::vector<std::string> trail;
  for (const auto& crumb : event["breadcrumbs"]["values"]) trail.push_back(crumb["message"]);
  // The failed step is the event itself and leaves no breadcrumb, so the trail ends with the
  // device fact before it.
  EXPECT_EQ(trail,
            (std::vector<std::string>{"passkey_assertion started", "passkey_assertion sign started",
                                      "device lock missing"}));

  std::vector<std::string> keys;
  for (const auto& batch : items("trace_metric")) {
    for (const auto& metric : batch["items"]) {
      keys.push_back(metric["name"]);
      EXPECT_EQ(metric["attributes"]["target"]["value"], "app");
      // The two sides must differ: a ceremony metric has the attribute and another name, the
      // device metric has that name and no such attribute.
      EXPECT_NE(metric["attributes"].contains("ceremony"),
                metric["name"] == "device.device_lock_missing");
    }
  }
  // Four reports give five metrics. Only the failed step has an earlier start to measure from, so
  // it alone adds a duration, even though the clock hasn't moved.
  EXPECT_EQ(keys, (std::vector<std::string>{"ceremony.outcome", "ceremony.step.outcome",
                                            "device.device_lock_missing", "ceremony.step.outcome",
                                            "ceremony.step.duration"}));
}

TEST_F(CaptureServerTest, WithSharingOffOnlyTheDetailedReportLeaves) {
  for (int i = 0; i < 4; ++i) server.enqueue(TestReply{200, {}, "{}"});
  sharing->on = false;
  adapter->report(outcome(std::nullopt, Phase::started()));
  adapter->report(outcome(CeremonyStep::sign, Phase::failed(failure)));
  adapter->report(DeviceFact::homeLoadFailed(failure));
  adapter->report(DeviceFact::sessionEnded(SessionEnd::rejected));
  adapter->report(
      DiagnosticsReport{"ABCD-EFGH", ReportMoment::opening, "Kavori detailed diagnostics\n"});
  adapter->send(1000);

  const auto sent = envelopes();
  // The first four reports stop at the consent check; the detailed report needs only a running
  // client and passes the filter by its tag.
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0].items.size(), 2u);
  const json event = sent[0].items[0].json();
  EXPECT_EQ(event["message"]["formatted"], "detailed diagnostics: opening report");
  EXPECT_EQ(event["tags"]["diagnostics"], "detailed");
  EXPECT_EQ(event["tags"]["reference"], "ABCD-EFGH");
  // The outcomes reported with sharing off left no breadcrumbs behind that could travel with this
  // event.
  EXPECT_FALSE(event.contains("breadcrumbs"));
  EXPECT_EQ(sent[0].items[1].type(), "attachment");
  EXPECT_EQ(sent[0].items[1].header["filename"], "report.txt");
  EXPECT_EQ(sent[0].items[1].payload, "Kavori detailed diagnostics\n");
}

TEST_F(CaptureServerTest, SendGivesUpAtItsTimeOutWhenTheServerHangs) {
  // The reply is held back in real time while send's limit runs on the manual clock, so the test
  // decides when the limit is reached.
  server.enqueue(TestReply{200, {}, "{}", std::chrono::seconds(5)});
  adapter->report(DiagnosticsReport{"ABCD-EFGH", ReportMoment::closing, "text\n"});
  // Makes sure a delivery is under way before send is called.
  ASSERT_TRUE(server.waitForRequests(1));

  std::atomic<bool> returned{false};
  // send blocks its caller, so it gets its own thread while the test moves the clock.
  std::thread extension([&] {
    adapter->send(2);
    returned = true;
  });
  // The send's time-out is the only sleeper.
  ASSERT_TRUE(eventually([&] { return clock.sleeperCount() == 1; }));
  // One millisecond short of the limit of 2, send must still be waiting; the next step reaches the
  // limit.
  clock.advance(1.999);
  EXPECT_FALSE(returned);
  clock.advance(0.001);
  EXPECT_TRUE(eventually([&] { return returned.load(); }));
  // Joined before the locals that the thread uses by reference go away.
  extension.join();
}

}  // namespace
}  // namespace kavori
