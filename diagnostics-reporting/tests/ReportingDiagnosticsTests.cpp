/*
 * Checks the adapter alone, with a recording client in place of the network and a manual clock in
 * place of real time. A test makes or starts an adapter from the fixture's parts, reports to it,
 * and compares the client's call log, breadcrumbs, events and metrics with exact values. The
 * fixture and the adapter share the consent switch, so a test can turn it in the middle of a
 * ceremony. The filters are taken from the recorded options and called directly.
 */
#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <atomic>

#include "diagnostics-reporting/FactRecord.hpp"
#include "diagnostics-reporting/ReportingDiagnostics.hpp"
#include "testing/Async.hpp"
#include "testing/FixedRandom.hpp"
#include "testing/ManualClock.hpp"
#include "testing/RecordingReportingClient.hpp"

namespace kavori {
namespace {

using testing::RecordingReportingClient;
using Calls = RecordingReportingClient::Calls;
using RecordedMetric = RecordingReportingClient::Metric;
using Kind = ReportingMetric::Kind;

// A consent source the test turns on and off.
struct SwitchableSharing final : DiagnosticsSharing {
  // Two flags, because the adapter asks for them at different times: shares once, when it builds
  // the options for session tracking, and on for each record and in each filter call.
  std::atomic<bool> shares{true};
  std::atomic<bool> on{true};
  bool sharesDiagnostics() const override { return shares; }
  bool isOn() const override { return on; }
};

PlistDictionary bundleInfo(std::string identifier) {
  return {{"CFBundleIdentifier", PlistValue(std::move(identifier))},
          {"CFBundleShortVersionString", PlistValue("1.2.3")},
          {"CFBundleVersion", PlistValue("45")}};
}

// Mirrors what the adapter's emit sends for a count: a value of 1 and no unit.
RecordedMetric count(std::string name, ReportingClient::Attributes attributes) {
  return {Kind::counter, std::move(name), 1, std::nullopt, std::move(attributes)};
}
// The value is in milliseconds, so a span of 90 seconds is expected as 90000.
RecordedMetric distribution(std::string name, double ms, ReportingClient::Attributes attributes) {
  return {Kind::distribution, std::move(name), ms, "millisecond", std::move(attributes)};
}

// Holds the parts that an adapter is made from. The adapter copies the client and sharing
// pointers, so a test that replaces client must do so before it calls make or started.
class ReportingDiagnosticsTest : public ::testing::Test {
 protected:
  // Gives an adapter that hasn't been started. With withSharing false it gets a null sharing
  // object, which means no filters and consent as soon as the client runs.
  ReportingDiagnostics make(DiagnosticsTarget target = DiagnosticsTarget::app,
                            DiagnosticsEnvironment environment = DiagnosticsEnvironment::test,
                            std::optional<PlistDictionary> info = bundleInfo("org.kavori.app"),
                            bool withSharing = true) {
    // The clock belongs to the fixture, so its handle has a deleter that does nothing, and an
    // adapter mustn't be used after the fixture is gone.
    return ReportingDiagnostics(
        DiagnosticsDestination{"https://public@tracker.example/7", environment}, target,
        withSharing ? sharing : nullptr, client, std::make_shared<InMemoryBundle>(std::move(info)),
        std::shared_ptr<const Clock>(&clock, [](const Clock*) {}), io.get_executor());
  }
  // Without an identifier source start returns before it spawns a task, so tests that use this
  // needn't drain the io_context.
  ReportingDiagnostics started(DiagnosticsTarget target = DiagnosticsTarget::app) {
    auto adapter = make(target);
    adapter.start(nullptr);
    return adapter;
  }
  // Outcomes made here belong to one run, whatever their ceremony or step, so the adapter's
  // memories can link a start to its end and a failure to the same failure reported again.
  CeremonyOutcome outcome(Ceremony ceremony, std::optional<CeremonyStep> step,
                          CeremonyOutcome::Phase phase) const {
    return CeremonyOutcome{ceremony, run, step, std::move(phase)};
  }

  // Declared before the clock that is built on it, and random before the run that draws from it;
  // members are built in this order.
  asio::io_context io;
  testing::ManualClock clock{io};
  testing::FixedRandom random;
  const CeremonyRun run{random};
  const FailureCase timedOut{URLError(URLError::timedOut)};
  std::shared_ptr<SwitchableSharing> sharing = std::make_shared<SwitchableSharing>();
  std::shared_ptr<RecordingReportingClient> client = std::make_shared<RecordingReportingClient>();
};

TEST_F(ReportingDiagnosticsTest, OptionSetsOfTheTwoPrograms) {
  using Target = DiagnosticsTarget;
  using Environment = DiagnosticsEnvironment;
  PlistDictionary noShortVersion = bundleInfo("org.kavori.app.credential-provider");
  // Takes away one of the three strings that the release needs. The build number stays, so that
  // row still expects dist to be 45.
  noShortVersion.erase("CFBundleShortVersionString");
  // The fields up to shares are input, and the last three are the expected options. shares has no
  // effect when withSharing is false, since the adapter then has no object to ask.
  struct Row {
    const char* name;
    Target target;
    Environment environment;
    std::optional<PlistDictionary> info;
    bool withSharing;
    bool shares;
    std::optional<std::string> dist;
    std::optional<std::string> release;
    bool sessions;
  };
  // The second and third rows show that a switch turned off and a missing sharing object aren't
  // the same. With an object that doesn't share, session tracking is off; with no object nothing
  // narrows it, and the app keeps it on.
  const Row rows[] = {
      {"app", Target::app, Environment::production, bundleInfo("org.kavori.app"), true, true, "45",
       std::nullopt, true},
      {"app without the share switch", Target::app, Environment::development,
       bundleInfo("org.kavori.app"), true, false, "45", std::nullopt, false},
      {"app without a sharing object", Target::app, Environment::test, bundleInfo("org.kavori.app"),
       false, false, "45", std::nullopt, true},
      {"extension", Target::credentialProvider, Environment::test,
       bundleInfo("org.kavori.app.credential-provider"), true, true, "45",
       "org.kavori.app@1.2.3+45", false},
      {"extension identifier without a dot", Target::credentialProvider, Environment::test,
       bundleInfo("kavori"), true, true, "45", std::nullopt, false},
      {"extension without a short version", Target::credentialProvider, Environment::test,
       noShortVersion, true, true, "45", std::nullopt, false},
      {"no information dictionary", Target::credentialProvider, Environment::production,
       std::nullopt, true, true, std::nullopt, std::nullopt, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh client for each row: start returns early on a client that already runs, so a reused
    // one would go on showing the first row's options.
    client = std::make_shared<RecordingReportingClient>();
    sharing->shares = row.shares;
    make(row.target, row.environment, row.info, row.withSharing).start(nullptr);
    ASSERT_EQ(client->starts().size(), 1u);
    const ReportingOptions options = client->starts()[0];
    const bool app = row.target == Target::app;
    EXPECT_EQ(options.dsn, "https://public@tracker.example/7");
    EXPECT_EQ(options.environment, std::string(rawValue(row.environment)));
    EXPECT_EQ(options.dist, row.dist);
    // The adapter names a release only for the extension, so the app rows expect none even though
    // their dictionary has all three strings.
    EXPECT_EQ(options.releaseName, row.release);
    EXPECT_EQ(options.debug, row.environment == Environment::development);
    EXPECT_EQ(options.enableAutoSessionTracking, row.sessions);
    EXPECT_EQ(options.enableWatchdogTerminationTracking, app);
    EXPECT_EQ(options.enableSystemMetrics, app);
    EXPECT_FALSE(options.enableAppHangTracking);
    // Client reports keep the client's default without a sharing object.
    EXPECT_EQ(options.sendClientReports, !row.withSharing);
    // Without a sharing object there is no filter at all, rather than one that lets everything
    // through.
    EXPECT_EQ(static_cast<bool>(options.beforeSend), row.withSharing);
    EXPECT_EQ(static_cast<bool>(options.beforeSendMetric), row.withSharing);
    // The switches are copied into a list so that one loop covers them. A new automatic switch
    // must be added by hand, and a failure here names the row but not the switch.
    for (const bool automatic :
         {options.sendDefaultPii, options.enableMemoryIntrospection, options.attachStacktrace,
          options.enableAutoPerformanceTracing, options.enableTimeToFullDisplayTracing,
          options.enableFileIOTracing, options.enableCoreDataTracing,
          options.enableGraphQLOperationTracking, options.enableNetworkTracking,
          options.enableNetworkBreadcrumbs, options.enableCaptureFailedRequests,
          options.enableAutoBreadcrumbTracking, options.enableSwizzling,
          options.enableDataSwizzling, options.enableLogs}) {
      EXPECT_FALSE(automatic);
    }
    // Expected to be unset, which is not the same as a rate of zero, so it is checked apart from
    // the switches.
    EXPECT_FALSE(options.tracesSampleRate);
  }
}

TEST_F(ReportingDiagnosticsTest, StartTagsTheScopeOnceAndSetsTheUserWhenTheIdentifierArrives) {
  // Counts how often the adapter runs an identifier source, which shows whether the second start
  // got that far.
  int asked = 0;
  auto adapter = make(DiagnosticsTarget::credentialProvider);
  adapter.start([this, &asked]() -> asio::awaitable<std::optional<std::string>> {
    ++asked;
    // Holds the identifier back for one second of the manual clock, so the test can look at the
    // time between the start and the arrival.
    co_await clock.sleep(1);
    co_return "install-1";
  });
  const auto scope = client->scope();
  // The scope is complete as soon as start returns; the io_context hasn't been drained yet, so the
  // tags don't wait for the identifier.
  EXPECT_EQ(scope.tags(), (ReportingClient::Attributes{{"channel", "direct"},
                                                       {"target", "credential-provider"}}));
  EXPECT_EQ(scope.attributes(), scope.tags());
  // Takes the source as far as its sleep, where the user must still be unset.
  testing::drain(io);
  EXPECT_FALSE(client->user());
  clock.advance(1);
  EXPECT_EQ(client->user(), ReportingUser{"install-1"});

  // A second start while the client runs changes nothing.
  adapter.start([&asked]() -> asio::awaitable<std::optional<std::string>> {
    ++asked;
    co_return "other";
  });
  // Gives a source spawned by the second start the chance to run; without this, asked would stay
  // at 1 even if start had wrongly spawned it.
  testing::drain(io);
  EXPECT_EQ(client->starts().size(), 1u);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(client->user(), ReportingUser{"install-1"});
}

TEST_F(ReportingDiagnosticsTest, NoInstallIdentifierLeavesTheUserUnset) {
  // The adapter is a temporary and is gone before the drain. The spawned task still finishes,
  // because it holds the client itself and not the adapter.
  make().start([]() -> asio::awaitable<std::optional<std::string>> { co_return std::nullopt; });
  testing::drain(io);
  EXPECT_FALSE(client->user());
  EXPECT_EQ(client->calls(), (Calls{"start"}));
}

TEST_F(ReportingDiagnosticsTest, OutcomesBecomeBreadcrumbsIssuesAndMetrics) {
  using Phase = CeremonyOutcome::Phase;
  auto adapter = started();
  adapter.report(outcome(Ceremony::signIn, std::nullopt, Phase::started()));
  adapter.report(outcome(Ceremony::signIn, CeremonyStep::broker, Phase::started()));
  // Passes after both starts, so the step and the run each measure 1500 milliseconds when they
  // fail.
  clock.advance(1.5);
  adapter.report(outcome(Ceremony::signIn, CeremonyStep::broker, Phase::failed(timedOut)));
  // The run fails with the step's failure: no second issue.
  adapter.report(outcome(Ceremony::signIn, std::nullopt, Phase::failed(timedOut)));

  const std::string& failure = timedOut.name();
  // The order is part of the check: a report gives its event or breadcrumb first, then the count,
  // and then the duration if a start was seen.
  EXPECT_EQ(client->calls(),
            (Calls{"start", "breadcrumb sign_in started", "count ceremony.outcome",
                   "breadcrumb sign_in broker started", "count ceremony.step.outcome",
                   "event sign_in broker failed: " + failure, "count ceremony.step.outcome",
                   "distribution ceremony.step.duration", "breadcrumb sign_in failed",
                   "count ceremony.outcome", "distribution ceremony.duration"}));

  const auto crumbs = client->breadcrumbs();
  ASSERT_EQ(crumbs.size(), 3u);
  // The run's start: no step, no duration.
  EXPECT_EQ(crumbs[0].category, "ceremony");
  EXPECT_EQ(crumbs[0].level, ReportingLevel::info);
  EXPECT_EQ(crumbs[0].data, (ReportingData{{"ceremony", std::string("sign_in")},
                                           {"phase", std::string("started")},
                                           {"run", run.id()}}));
  // The run's end is a breadcrumb although its phase is failed, because the step already raised
  // this failure. The failure's name and the duration still travel in the data.
  EXPECT_EQ(crumbs[2].data, (ReportingData{{"ceremony", std::string("sign_in")},
                                           {"phase", std::string("failed")},
                                           {"failure", failure},
                                           {"run", run.id()},
                                           {"duration_ms", 1500.0}}));

  const auto events = client->events();
  ASSERT_EQ(events.size(), 1u);
  const ReportingEvent& issue = events[0].event;
  EXPECT_EQ(issue.level, ReportingLevel::error);
  EXPECT_EQ(issue.fingerprint, (std::vector<std::string>{"sign_in", "broker", failure}));
  EXPECT_EQ(issue.tags, (std::map<std::string, std::string>{{"ceremony", "sign_in"},
                                                            {"phase", "failed"},
                                                            {"step", "broker"},
                                                            {"failure", failure},
                                                            {"run", run.id()}}));
  // The duration goes into extra, which can hold a number, while the tags are strings.
  EXPECT_EQ(issue.extra, (ReportingData{{"duration_ms", 1500.0}}));

  // The run's id is missing here although the event has it as a tag: the adapter keeps it out of
  // the metric attributes.
  const ReportingClient::Attributes stepFailed{
      {"ceremony", "sign_in"}, {"phase", "failed"}, {"step", "broker"}, {"failure", failure}};
  const auto metrics = client->metrics();
  // The two starts give one count each, and the two failures a count and a duration each, which
  // makes 2 + 4 = 6. Indexes 2 and 3 belong to the failed step.
  ASSERT_EQ(metrics.size(), 6u);
  EXPECT_EQ(metrics[0], count("ceremony.outcome", {{"ceremony", "sign_in"}, {"phase", "started"}}));
  EXPECT_EQ(metrics[2], count("ceremony.step.outcome", stepFailed));
  EXPECT_EQ(metrics[3], distribution("ceremony.step.duration", 1500, stepFailed));
}

TEST_F(ReportingDiagnosticsTest, WithConsentOffNothingIsMadeYetTheMemoriesLearn) {
  using Phase = CeremonyOutcome::Phase;
  auto adapter = started();
  sharing->shares = false;
  sharing->on = false;
  // Reported with consent off, yet this start is what the duration further down is measured from.
  adapter.report(outcome(Ceremony::setup, CeremonyStep::registering, Phase::started()));
  adapter.report(outcome(Ceremony::setup, CeremonyStep::gate, Phase::failed(timedOut)));
  adapter.report(DeviceFact::sessionEnded(SessionEnd::rejected));
  // Three reports leave no trace: each stops at the consent check after the ceremony outcomes have
  // reached the memories.
  EXPECT_EQ(client->calls(), (Calls{"start"}));

  // The clock stood still during the reports above, so these two seconds are the whole duration,
  // 2000.0 milliseconds.
  clock.advance(2);
  sharing->on = true;
  // The failure travelled on from the gate, recorded while consent was off:
  // no new issue. Its duration counts from the start reported meanwhile.
  adapter.report(outcome(Ceremony::setup, CeremonyStep::registering, Phase::failed(timedOut)));
  EXPECT_TRUE(client->events().empty());
  const auto crumbs = client->breadcrumbs();
  ASSERT_EQ(crumbs.size(), 1u);
  EXPECT_EQ(crumbs[0].message, "setup registering failed");
  EXPECT_EQ(crumbs[0].data.at("duration_ms"), ReportingValue(2000.0));
  // Another failure of the run is an issue.
  const FailureCase refused{URLError(URLError::cannotConnectToHost)};
  adapter.report(outcome(Ceremony::setup, std::nullopt, Phase::failed(refused)));
  ASSERT_EQ(client->events().size(), 1u);
  // The empty middle part stands for the missing step, so the fingerprint still has three parts.
  EXPECT_EQ(client->events()[0].event.fingerprint,
            (std::vector<std::string>{"setup", "", refused.name()}));
}

TEST_F(ReportingDiagnosticsTest, NothingIsReportedBeforeTheClientRuns) {
  // Made but not started. Consent is on in the fixture, so what stops the three reports and the
  // send is only that the client isn't running.
  auto adapter = make();
  adapter.report(outcome(Ceremony::setup, std::nullopt, CeremonyOutcome::Phase::failed(timedOut)));
  adapter.report(DeviceFact::firstLaunch());
  adapter.report(DiagnosticsReport{"ABCD-EFGH", ReportMoment::opening, "text"});
  adapter.send(2);
  // The call log is compared as a whole, so even a flush from send would show here.
  EXPECT_TRUE(client->calls().empty());
}

TEST_F(ReportingDiagnosticsTest, DeviceFactsAsTheyAreReported) {
  const std::string& failure = timedOut.name();
  // A row holds one fact and everything the adapter should make of it. The message also names the
  // row when a check fails.
  struct Row {
    DeviceFact fact;
    // "event" or the breadcrumb's category.
    std::string category;
    std::string message;
    // The data of the breadcrumb or, for an event, its tags. A span stands beside the attributes
    // under its name with _ms added.
    ReportingData data;
    std::vector<RecordedMetric> metrics;
  };
  // A span shows up twice: 90 seconds is since_first_launch_ms with 90000.0 in the data and a
  // distribution of 90000 under the count key. An absent span is left out of both. Counts of
  // passkeys are sent as words, 12 as "10+" and 9 as "9". The app state has no count key and so no
  // metrics. Of the facts that carry a failure, only the failed home load becomes an event.
  const std::vector<Row> rows{
      {DeviceFact::firstOrbadge(90, std::nullopt, false),
       "setup",
       "setup first_or_badge",
       {{"after_or_badge_claim", std::string("false")}, {"since_first_launch_ms", 90000.0}},
       {count("setup.first_or_badge", {{"after_or_badge_claim", "false"}}),
        distribution("setup.first_or_badge.since_first_launch", 90000,
                     {{"after_or_badge_claim", "false"}})}},
      {DeviceFact::firstOrbadge(90, 30.5, true),
       "setup",
       "setup first_or_badge",
       {{"after_or_badge_claim", std::string("true")},
        {"since_first_launch_ms", 90000.0},
        {"since_setup_completed_ms", 30500.0}},
       {count("setup.first_or_badge", {{"after_or_badge_claim", "true"}}),
        distribution("setup.first_or_badge.since_first_launch", 90000,
                     {{"after_or_badge_claim", "true"}}),
        distribution("setup.first_or_badge.since_setup_completed", 30500,
                     {{"after_or_badge_claim", "true"}})}},
      {DeviceFact::sessionEnded(SessionEnd::signedOut),
       "session",
       "session ended: signed_out",
       {{"reason", std::string("signed_out")}},
       {count("session.end", {{"reason", "signed_out"}})}},
      {DeviceFact::homeLoadFailed(timedOut),
       "event",
       "home load failed: " + failure,
       {{"surface", std::string("home")}, {"failure", failure}},
       {count("surface.load_failed", {{"surface", "home"}, {"failure", failure}})}},
      {DeviceFact::deviceLockMissing(DeviceLockCheckpoint::passkeyAssertion),
       "device",
       "device lock missing",
       {{"checkpoint", std::string("passkey_assertion")}},
       {count("device.device_lock_missing", {{"checkpoint", "passkey_assertion"}})}},
      {DeviceFact::biometricUnlockOff(BiometricUnlockPlace::settings),
       "device",
       "biometric unlock off",
       {{"place", std::string("settings")}},
       {count("device.biometric_unlock_off", {{"place", "settings"}})}},
      {DeviceFact::passkeysNotAllowed(12, 9),
       "passkey",
       "passkey assertion none allowed",
       {{"allowed", std::string("10+")}, {"recorded", std::string("9")}},
       {count("passkey_assertion.none_allowed", {{"allowed", "10+"}, {"recorded", "9"}})}},
      {DeviceFact::passkeyKeysKept(timedOut),
       "passkey",
       "passkey keys kept: " + failure,
       {{"failure", failure}},
       {count("passkey.keys_kept", {{"failure", failure}})}},
      {DeviceFact::providerRenewal(std::nullopt),
       "session",
       "session passkey provider renewal",
       {{"outcome", std::string("renewed")}},
       {count("session.passkey_provider_renewal", {{"outcome", "renewed"}})}},
      {DeviceFact::providerRenewal(timedOut),
       "session",
       "session passkey provider renewal failed: " + failure,
       {{"outcome", std::string("failed")}, {"failure", failure}},
       {count("session.passkey_provider_renewal", {{"outcome", "failed"}, {"failure", failure}})}},
      {DeviceFact::appState(AppState::background), "app.lifecycle", "app background", {}, {}},
      {DeviceFact::firstLaunch(),
       "device",
       "device first_launch",
       {},
       {count("device.first_launch", {})}},
      {DeviceFact::passkeysUnattested(UnattestedReason::macOSBelow27),
       "passkey",
       "passkey unattested: macos_below_27",
       {{"reason", std::string("macos_below_27")}},
       {count("passkey.unattested", {{"reason", "macos_below_27"}})}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    // Must be replaced before started() copies the pointer. A fresh client keeps the rows apart,
    // so each can expect exactly one breadcrumb or event.
    client = std::make_shared<RecordingReportingClient>();
    // The adapter lives for this statement only; the records stay in the client, which the fixture
    // also holds.
    started().report(row.fact);
    if (row.category == "event") {
      const auto events = client->events();
      ASSERT_EQ(events.size(), 1u);
      EXPECT_TRUE(client->breadcrumbs().empty());
      const ReportingEvent& event = events[0].event;
      EXPECT_EQ(event.level, ReportingLevel::error);
      EXPECT_EQ(event.message, row.message);
      EXPECT_EQ(event.fingerprint, (std::vector<std::string>{"home_load", failure}));
      // Event tags are plain strings and the row holds reporting values, so the tags are converted
      // before they are compared.
      ReportingData tags;
      for (const auto& [key, value] : event.tags) tags.emplace(key, value);
      EXPECT_EQ(tags, row.data);
    } else {
      const auto crumbs = client->breadcrumbs();
      ASSERT_EQ(crumbs.size(), 1u);
      EXPECT_TRUE(client->events().empty());
      const auto& crumb = crumbs[0];
      EXPECT_EQ(crumb.level, ReportingLevel::info);
      EXPECT_EQ(crumb.category, row.category);
      EXPECT_EQ(crumb.message, row.message);
      EXPECT_EQ(crumb.data, row.data);
    }
    // Compared as a whole and in order, the count before the spans, so an extra or missing metric
    // fails the row.
    EXPECT_EQ(client->metrics(), row.metrics);
  }
}

TEST_F(ReportingDiagnosticsTest, DetailedReportLeavesWhateverSharingSays) {
  auto adapter = started();
  // Turned off after the start, so the client runs and only consent is missing.
  sharing->shares = false;
  sharing->on = false;
  adapter.report(
      DiagnosticsReport{"ABCD-EFGH", ReportMoment::closing, "Kavori detailed diagnostics\n"});
  const auto events = client->events();
  ASSERT_EQ(events.size(), 1u);
  const auto& recorded = events[0];
  EXPECT_EQ(recorded.event.level, ReportingLevel::info);
  EXPECT_EQ(recorded.event.message, "detailed diagnostics: closing report");
  EXPECT_EQ(recorded.event.fingerprint,
            (std::vector<std::string>{"detailed-diagnostics", "report"}));
  EXPECT_EQ(recorded.event.tags,
            (std::map<std::string, std::string>{
                {"diagnostics", "detailed"}, {"reference", "ABCD-EFGH"}, {"report", "closing"}}));
  // The adapter captures this event with a scope callback, and the attachment checked next is
  // added there; the event itself doesn't hold the text.
  EXPECT_TRUE(recorded.withScope);
  EXPECT_EQ(recorded.attachments,
            (std::vector<ReportingAttachment>{
                {bytesOf("Kavori detailed diagnostics\n"), "report.txt", "text/plain"}}));
  // Passes the recorded event through the filter by hand while consent is still off. The adapter's
  // own check and the filter must both let it go, or the report wouldn't leave.
  EXPECT_TRUE(client->starts()[0].beforeSend(recorded.event));
}

TEST_F(ReportingDiagnosticsTest, FiltersHoldTheConsentGate) {
  // The adapter is dropped at once. The filters keep working because they hold the sharing object
  // themselves.
  started();
  const auto options = client->starts()[0];
  // An empty argument gives an event with no diagnostics tag at all, which the filter must treat
  // like a tag with another value.
  const auto tagged = [](std::optional<std::string> diagnostics) {
    ReportingEvent event;
    event.message = "m";
    if (diagnostics) event.tags["diagnostics"] = *diagnostics;
    return event;
  };
  const ReportingMetric metric{Kind::counter, "c", 1, std::nullopt, {}, std::nullopt};
  sharing->on = false;
  EXPECT_TRUE(options.beforeSend(tagged("detailed")));
  // The comparison is exact, so a capital letter is enough to lose the exception.
  EXPECT_FALSE(options.beforeSend(tagged("Detailed")));
  EXPECT_FALSE(options.beforeSend(tagged("other")));
  EXPECT_FALSE(options.beforeSend(tagged(std::nullopt)));
  // Metrics have no counterpart to the detailed tag, so consent alone decides about them.
  EXPECT_FALSE(options.beforeSendMetric(metric));
  // Read anew for every record: no restart needed.
  sharing->on = true;
  // Comparing with a newly built event shows that the filter passes the record on unchanged.
  EXPECT_EQ(options.beforeSend(tagged(std::nullopt)), tagged(std::nullopt));
  EXPECT_EQ(options.beforeSendMetric(metric), metric);
}

TEST_F(ReportingDiagnosticsTest, SendFlushesARunningClientAndStopClosesIt) {
  auto adapter = make();
  adapter.send(2);
  adapter.start(nullptr);
  adapter.send(2);
  adapter.stop();
  adapter.send(2);
  // Of the three sends only the middle one shows. Before the start and after the stop the client
  // isn't running, and send leaves it alone.
  EXPECT_EQ(client->calls(), (Calls{"start", "flush 2", "close"}));
  // A later start starts it again, with fresh options.
  adapter.start(nullptr);
  // The second start is recorded because stop closed the client; while it runs, start returns
  // early.
  EXPECT_EQ(client->starts().size(), 2u);
}

TEST(DiagnosticsTargetTest, RawValues) {
  EXPECT_EQ(rawValue(DiagnosticsTarget::app), "app");
  EXPECT_EQ(rawValue(DiagnosticsTarget::credentialProvider), "credential-provider");
  // The way back from a word to a target knows the hyphenated raw value, not the name of the
  // enumerator.
  EXPECT_EQ(diagnosticsTarget("credential-provider"), DiagnosticsTarget::credentialProvider);
  EXPECT_FALSE(diagnosticsTarget("credentialProvider"));
  // A new target changes this number, so adding one means coming back to this test.
  EXPECT_EQ(allDiagnosticsTargets().size(), 2u);
}

}  // namespace
}  // namespace kavori
