#include <gtest/gtest.h>
#include <sys/stat.h>

#include <asio/io_context.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/CurlHTTPClient.hpp"
#include "platform/EnvelopeReportingClient.hpp"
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

// Waits in real time for the client's own thread; the time that counts for
// the client is the manual clock's.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  return testing::eventually(condition, limit);
}

class EnvelopeReportingClientTest : public ::testing::Test {
 protected:
  std::unique_ptr<EnvelopeReportingClient> makeClient() {
    PlistDictionary info{{"CFBundleIdentifier", PlistValue("org.kavori.app")},
                         {"CFBundleShortVersionString", PlistValue("1.2.3")},
                         {"CFBundleVersion", PlistValue("45")}};
    return std::make_unique<EnvelopeReportingClient>(EnvelopeReportingClient::Ports{
        http, std::shared_ptr<Clock>(&clock, [](Clock*) {}), random, queueDirectory, info});
  }

  ReportingOptions options() const {
    ReportingOptions options;
    options.dsn = "http://public@127.0.0.1:" + std::to_string(server.port()) + "/42";
    options.environment = "test";
    return options;
  }

  std::vector<ReceivedEnvelope> envelopes() const {
    std::vector<ReceivedEnvelope> found;
    for (const auto& request : server.received()) {
      auto envelope = ReceivedEnvelope::parse(request.body);
      EXPECT_TRUE(envelope) << request.body;
      if (envelope) found.push_back(std::move(*envelope));
    }
    return found;
  }

  static json eventOf(const ReceivedEnvelope& envelope) {
    const auto items = envelope.itemsOfType("event");
    return items.size() == 1 ? items[0].json() : json();
  }

  std::size_t queued() const { return ReportingQueue(queueDirectory, 1000).entries().size(); }

  void enqueue(int status, HTTPHeaders headers = {}) {
    server.enqueue(TestReply{status, std::move(headers), "{}"});
  }

  static ReportingEvent event(std::string message, std::map<std::string, std::string> tags = {}) {
    return ReportingEvent{
        ReportingLevel::error, std::move(message), {"f", message}, std::move(tags), {}};
  }

  asio::io_context io;
  testing::ManualClock clock{io};
  WorkerPool pool{2};
  testing::TestHTTPServer server;
  testing::TempDir temp;
  std::filesystem::path queueDirectory = temp.path() / "reporting" / "app";
  std::shared_ptr<HTTPClient> http = std::make_shared<CurlHTTPClient>(pool);
  std::shared_ptr<RandomSource> random = std::make_shared<testing::FixedRandom>();
};

TEST_F(EnvelopeReportingClientTest, EventCarriesScopeTrailUserAndFingerprint) {
  enqueue(200);
  enqueue(200);
  auto client = makeClient();
  client->start(options());
  client->configureScope([](ReportingScope& scope) {
    scope.setTag("target", "app");
    scope.setTag("ceremony", "from the scope");
  });
  client->setUser(ReportingUser{"install-1"});
  client->addBreadcrumb(ReportingBreadcrumb{ReportingLevel::info,
                                            "ceremony",
                                            "setup started",
                                            {{"run", std::string("R")}},
                                            std::nullopt});
  client->capture(ReportingEvent{ReportingLevel::error,
                                 "setup failed: X",
                                 {"setup", "", "X"},
                                 {{"ceremony", "setup"}},
                                 {{"duration_ms", 12.5}}});
  client->capture(
      ReportingEvent{ReportingLevel::info, "with a file", {"file"}, {}, {}},
      [](ReportingScope& scope) {
        scope.addAttachment(ReportingAttachment{bytesOf("text\n"), "report.txt", "text/plain"});
      });
  EXPECT_TRUE(client->flush(1000));

  const auto requests = server.received();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/42/envelope/");
    EXPECT_EQ(request.header("Content-Type"), "application/x-sentry-envelope");
    EXPECT_EQ(request.header("X-Sentry-Auth"),
              "Sentry sentry_version=7, sentry_client=kavori.reporting/1.0.0, sentry_key=public");
  }
  const auto sent = envelopes();
  const json failure = eventOf(sent[0]);
  EXPECT_EQ(failure["message"]["formatted"], "setup failed: X");
  EXPECT_EQ(failure["level"], "error");
  EXPECT_EQ(failure["fingerprint"], json::array({"setup", "", "X"}));
  // The event's own tag wins over the scope's.
  EXPECT_EQ(failure["tags"], (json{{"ceremony", "setup"}, {"target", "app"}}));
  EXPECT_EQ(failure["extra"]["duration_ms"], 12.5);
  EXPECT_EQ(failure["user"], (json{{"id", "install-1"}}));
  EXPECT_EQ(failure["environment"], "test");
  EXPECT_EQ(failure["release"], "org.kavori.app@1.2.3+45");
  ASSERT_EQ(failure["breadcrumbs"]["values"].size(), 1u);
  EXPECT_EQ(failure["breadcrumbs"]["values"][0]["message"], "setup started");
  EXPECT_EQ(failure["breadcrumbs"]["values"][0]["data"]["run"], "R");
  EXPECT_EQ(failure["timestamp"], clock.now().timeIntervalSince1970());
  EXPECT_EQ(sent[0].header["event_id"], failure["event_id"]);
  EXPECT_TRUE(sent[0].itemsOfType("attachment").empty());

  // The attachment travels with its own event only.
  const auto attachments = sent[1].itemsOfType("attachment");
  ASSERT_EQ(attachments.size(), 1u);
  EXPECT_EQ(attachments[0].payload, "text\n");
  EXPECT_EQ(attachments[0].header["filename"], "report.txt");
  EXPECT_EQ(attachments[0].header["content_type"], "text/plain");
  EXPECT_EQ(queued(), 0u);
}

TEST_F(EnvelopeReportingClientTest, MetricsLeaveAsABatchWhenTheBatchTimeHasPassed) {
  auto client = makeClient();
  client->start(options());
  client->configureScope([](ReportingScope& scope) { scope.setAttribute("target", "app"); });
  client->count("ceremony.outcome", 1, {{"phase", "failed"}});
  client->distribution("ceremony.duration", 250, "millisecond", {{"phase", "failed"}});
  enqueue(200);
  // The batch's timer is the only sleeper.
  ASSERT_TRUE(eventually([&] { return clock.sleeperCount() == 1; }));
  clock.advance(4.999);
  EXPECT_TRUE(server.received().empty());
  clock.advance(0.001);
  ASSERT_TRUE(server.waitForRequests(1));

  const auto sent = envelopes();
  const auto items = sent[0].itemsOfType("trace_metric");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].header["item_count"], 2);
  const json batch = items[0].json()["items"];
  EXPECT_EQ(batch[0]["name"], "ceremony.outcome");
  EXPECT_EQ(batch[0]["type"], "counter");
  EXPECT_EQ(batch[0]["value"], 1);
  EXPECT_EQ(batch[0]["attributes"]["phase"], (json{{"value", "failed"}, {"type", "string"}}));
  EXPECT_EQ(batch[0]["attributes"]["target"], (json{{"value", "app"}, {"type", "string"}}));
  EXPECT_EQ(batch[0]["attributes"]["sentry.environment"]["value"], "test");
  EXPECT_EQ(batch[1]["name"], "ceremony.duration");
  EXPECT_EQ(batch[1]["type"], "distribution");
  EXPECT_EQ(batch[1]["unit"], "millisecond");
  EXPECT_EQ(batch[1]["value"], 250);
  EXPECT_EQ(batch[0]["trace_id"], batch[1]["trace_id"]);
}

TEST_F(EnvelopeReportingClientTest, FiltersDecideAtCaptureAndAgainBeforeAQueuedRecordLeaves) {
  std::atomic<bool> allowed{true};
  auto options = this->options();
  options.beforeSend = [&allowed](ReportingEvent event) -> std::optional<ReportingEvent> {
    if (!allowed && event.tags["diagnostics"] != "detailed") return std::nullopt;
    event.tags["seen"] = "yes";
    return event;
  };
  options.beforeSendMetric = [&allowed](ReportingMetric metric) -> std::optional<ReportingMetric> {
    if (!allowed) return std::nullopt;
    return metric;
  };
  auto client = makeClient();
  client->start(options);
  enqueue(503);
  client->capture(event("waits"));
  client->count("c", 1, {});
  EXPECT_FALSE(client->flush(1000));
  EXPECT_EQ(queued(), 2u);
  const auto tried = server.received().size();

  // Consent withdrawn while they wait: neither leaves, and neither is kept.
  allowed = false;
  client->capture(event("refused at once"));
  client->capture(event("detailed", {{"diagnostics", "detailed"}}));
  enqueue(200);
  EXPECT_TRUE(client->flush(1000));
  const auto sent = envelopes();
  ASSERT_EQ(sent.size(), tried + 1);
  EXPECT_EQ(eventOf(sent.back())["message"]["formatted"], "detailed");
  EXPECT_EQ(eventOf(sent.back())["tags"]["seen"], "yes");
  EXPECT_EQ(queued(), 0u);
}

TEST_F(EnvelopeReportingClientTest, RecordsWaitOnDiskAndLeaveWithTheNextRun) {
  enqueue(503);
  {
    auto client = makeClient();
    client->start(options());
    client->capture(event("offline"));
    EXPECT_FALSE(client->flush(1000));
    client->close();
    EXPECT_FALSE(client->isRunning());
  }
  const auto entries = ReportingQueue(queueDirectory, 1000).entries();
  ASSERT_EQ(entries.size(), 1u);
  struct stat info {};
  ASSERT_EQ(::stat(entries[0].c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(queueDirectory.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  const auto tried = server.received().size();
  enqueue(200);
  auto next = makeClient();
  next->start(options());
  ASSERT_TRUE(server.waitForRequests(tried + 1));
  EXPECT_EQ(eventOf(envelopes().back())["message"]["formatted"], "offline");
  EXPECT_TRUE(eventually([&] { return queued() == 0; }));
}

TEST_F(EnvelopeReportingClientTest, QueueKeepsOnlyTheNewestRecords) {
  auto options = this->options();
  options.maxQueuedRecords = 2;
  auto client = makeClient();
  client->start(options);
  enqueue(503);
  for (const char* message : {"first", "second", "third"}) client->capture(event(message));
  EXPECT_FALSE(client->flush(1000));
  EXPECT_EQ(queued(), 2u);

  enqueue(200);
  enqueue(200);
  EXPECT_TRUE(client->flush(1000));
  const auto sent = envelopes();
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(eventOf(sent[sent.size() - 2])["message"]["formatted"], "second");
  EXPECT_EQ(eventOf(sent[sent.size() - 1])["message"]["formatted"], "third");
}

TEST_F(EnvelopeReportingClientTest, RefusedRecordsAreDroppedAndServerErrorsRetriedOnTheClock) {
  auto client = makeClient();
  client->start(options());
  enqueue(400);
  client->capture(event("malformed"));
  EXPECT_TRUE(client->flush(1000));
  EXPECT_EQ(queued(), 0u);

  enqueue(503);
  client->capture(event("later"));
  ASSERT_TRUE(server.waitForRequests(2));
  // The retry's timer and the earlier flush's time-out.
  ASSERT_TRUE(eventually([&] { return clock.sleeperCount() == 2; }));
  EXPECT_EQ(queued(), 1u);
  enqueue(200);
  clock.advance(4.999);
  EXPECT_EQ(server.received().size(), 2u);
  clock.advance(0.001);
  ASSERT_TRUE(server.waitForRequests(3));
  EXPECT_TRUE(eventually([&] { return queued() == 0; }));
  EXPECT_EQ(eventOf(envelopes()[2])["message"]["formatted"], "later");
}

TEST_F(EnvelopeReportingClientTest, RateLimitHoldsEverySendEvenAFlush) {
  auto client = makeClient();
  client->start(options());
  enqueue(429, {{"Retry-After", "30"}});
  client->capture(event("one"));
  EXPECT_FALSE(client->flush(1000));
  client->capture(event("two"));
  EXPECT_FALSE(client->flush(1000));
  EXPECT_EQ(server.received().size(), 1u);

  // The hold's timer and the two flushes' time-outs.
  ASSERT_TRUE(eventually([&] { return clock.sleeperCount() == 3; }));
  enqueue(200);
  enqueue(200);
  clock.advance(29.999);
  EXPECT_EQ(server.received().size(), 1u);
  clock.advance(0.001);
  ASSERT_TRUE(server.waitForRequests(3));
  EXPECT_TRUE(eventually([&] { return queued() == 0; }));
}

TEST_F(EnvelopeReportingClientTest, FlushGivesUpAtItsTimeOutWhenTheServerHangs) {
  auto client = makeClient();
  client->start(options());
  server.enqueue(TestReply{200, {}, "{}", std::chrono::seconds(5)});
  client->capture(event("slow"));

  std::atomic<bool> done{false};
  bool result = true;
  std::thread caller([&] {
    result = client->flush(2);
    done = true;
  });
  ASSERT_TRUE(server.waitForRequests(1));
  // The flush's time-out is the only sleeper.
  ASSERT_TRUE(eventually([&] { return clock.sleeperCount() == 1; }));
  clock.advance(1.999);
  EXPECT_FALSE(done);
  EXPECT_EQ(clock.sleeperCount(), 1u);
  clock.advance(0.001);
  EXPECT_TRUE(eventually([&] { return done.load(); }));
  caller.join();
  EXPECT_FALSE(result);
  // The record was not lost: it waits for the answer or the next run.
  EXPECT_EQ(queued(), 1u);
}

TEST_F(EnvelopeReportingClientTest, NothingIsRecordedUnlessRunning) {
  auto client = makeClient();
  client->capture(event("before start"));
  client->count("before", 1, {});
  EXPECT_FALSE(client->flush(1));

  auto broken = options();
  broken.dsn = "not a dsn";
  client->start(broken);
  EXPECT_FALSE(client->isRunning());

  auto first = options();
  client->start(first);
  ASSERT_TRUE(client->isRunning());
  auto second = options();
  second.environment = "production";
  // A second start keeps the running client's options.
  client->start(second);
  enqueue(200);
  client->capture(event("running"));
  EXPECT_TRUE(client->flush(1000));
  client->close();
  client->capture(event("after close"));
  EXPECT_FALSE(client->flush(1));

  const auto sent = envelopes();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(eventOf(sent[0])["message"]["formatted"], "running");
  EXPECT_EQ(eventOf(sent[0])["environment"], "test");
  EXPECT_EQ(queued(), 0u);
}

}  // namespace
}  // namespace kavori
