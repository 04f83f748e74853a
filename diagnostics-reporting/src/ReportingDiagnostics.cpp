/*
 * Turns ceremony outcomes, device facts and detailed reports into events, breadcrumbs and metrics
 * for a ReportingClient. The free functions build the records without touching the client; the
 * report overloads decide whether a record may leave and hand it over. start must come first,
 * because the overloads send nothing while the client isn't running. With a sharing object,
 * consent is asked twice: before a record is built, and again in the filters that options()
 * installs. Ceremony outcomes also feed the shared memories, which supply durations and tell new
 * issues from failures already seen.
 */
#include "diagnostics-reporting/ReportingDiagnostics.hpp"

#include <vector>

#include "diagnostics-reporting/FactRecord.hpp"
#include "platform/Bytes.hpp"

namespace kavori {
namespace {

using Attributes = ReportingDiagnostics::Attributes;
using Metric = ReportingDiagnostics::Metric;
using Phase = CeremonyOutcome::Phase;

// Durations are held in seconds and reported in milliseconds: 1.5 becomes 1500.0.
double milliseconds(TimeInterval seconds) {
  return seconds * 1000.0;
}

std::string_view phaseWord(Phase::Kind phase) {
  switch (phase) {
    case Phase::Kind::refused:
      return "refused";
    case Phase::Kind::failed:
      return "failed";
    case Phase::Kind::started:
      return "started";
    case Phase::Kind::completed:
      return "completed";
    case Phase::Kind::cancelled:
      return "cancelled";
  }
  // The switch has no default, so a value outside its cases falls through to here and gives an
  // empty word.
  return {};
}

// An absent key and a value that isn't a string give the same empty result, so options() needs one
// check for both.
std::optional<std::string> infoText(const PlistDictionary& info, const char* key) {
  const auto found = info.find(key);
  if (found == info.end() || !found->second.asString()) return std::nullopt;
  return *found->second.asString();
}

// "sign_in broker"; "setup" alone for the run as a whole.
std::string ceremonyTitle(const CeremonyOutcome& outcome) {
  std::string title(rawValue(outcome.ceremony));
  if (outcome.step) title += " " + std::string(rawValue(*outcome.step));
  return title;
}

// Event, breadcrumb and metrics share these tags. The run's id is left out because the metrics use
// them too, and an id would give each run its own series; the event and breadcrumb builders add it
// themselves.
Attributes ceremonyTags(const CeremonyOutcome& outcome) {
  Attributes tags{{"ceremony", std::string(rawValue(outcome.ceremony))},
                  {"phase", std::string(phaseWord(outcome.phase.kind()))}};
  if (outcome.step) tags.emplace("step", std::string(rawValue(*outcome.step)));
  if (const auto& failure = outcome.phase.failure()) tags.emplace("failure", failure->name());
  return tags;
}

// The fingerprint keeps three parts, with an empty string where there is no step. A failure of the
// whole run, such as {"setup", "", name}, so stays apart from the same failure inside a step.
ReportingEvent ceremonyEvent(const CeremonyOutcome& outcome, std::optional<TimeInterval> duration) {
  // Only failures are issues, so there is always a failure here.
  const std::string failure = outcome.phase.failure() ? outcome.phase.failure()->name() : "";
  ReportingEvent event;
  event.level = ReportingLevel::error;
  event.message = ceremonyTitle(outcome) + " failed: " + failure;
  event.fingerprint = {std::string(rawValue(outcome.ceremony)),
                       outcome.step ? std::string(rawValue(*outcome.step)) : std::string(),
                       failure};
  event.tags = ceremonyTags(outcome);
  event.tags.emplace("run", outcome.run.id());
  // An unmeasured duration is left out rather than sent as zero.
  if (duration) event.extra.emplace("duration_ms", milliseconds(*duration));
  return event;
}

ReportingBreadcrumb ceremonyBreadcrumb(const CeremonyOutcome& outcome,
                                       std::optional<TimeInterval> duration) {
  ReportingBreadcrumb crumb;
  crumb.level = ReportingLevel::info;
  crumb.category = "ceremony";
  crumb.message = ceremonyTitle(outcome) + " " + std::string(phaseWord(outcome.phase.kind()));
  for (const auto& [key, value] : ceremonyTags(outcome)) crumb.data.emplace(key, value);
  crumb.data.emplace("run", outcome.run.id());
  if (duration) crumb.data.emplace("duration_ms", milliseconds(*duration));
  return crumb;
}

// Either the run's pair or the step's pair of keys, never a mix.
std::vector<Metric> ceremonyMetrics(const CeremonyOutcome& outcome,
                                    std::optional<TimeInterval> duration) {
  // A step that fails after 1.5 seconds gives ceremony.step.outcome with a count of 1 and
  // ceremony.step.duration with 1500.
  const std::string prefix = outcome.step ? "ceremony.step" : "ceremony";
  const Attributes attributes = ceremonyTags(outcome);
  std::vector<Metric> metrics{Metric::count(prefix + ".outcome", attributes)};
  if (duration) {
    metrics.push_back(
        Metric::distribution(prefix + ".duration", milliseconds(*duration), attributes));
  }
  return metrics;
}

// Without a count key there are no metrics at all, not even for spans. Otherwise the key is also
// the prefix of the span names: setup.first_or_badge with since_first_launch at 90 seconds gives
// setup.first_or_badge.since_first_launch with 90000.
std::vector<Metric> factMetrics(const FactRecord& record) {
  if (!record.countKey) return {};
  std::vector<Metric> metrics{Metric::count(*record.countKey, record.attributes)};
  for (const auto& [span, seconds] : record.spans) {
    metrics.push_back(Metric::distribution(*record.countKey + "." + span, milliseconds(seconds),
                                           record.attributes));
  }
  return metrics;
}

}  // namespace

// Leaves the client untouched until start. sharing and bundle may be null, and their users check
// for it; client and clock are used unchecked, so they must be set.
ReportingDiagnostics::ReportingDiagnostics(DiagnosticsDestination destination,
                                           DiagnosticsTarget target,
                                           std::shared_ptr<const DiagnosticsSharing> sharing,
                                           std::shared_ptr<ReportingClient> client,
                                           std::shared_ptr<const Bundle> bundle,
                                           std::shared_ptr<const Clock> clock, Executor executor)
    : destination_(std::move(destination)),
      target_(target),
      sharing_(std::move(sharing)),
      client_(std::move(client)),
      bundle_(std::move(bundle)),
      clock_(std::move(clock)),
      executor_(std::move(executor)),
      memories_(std::make_shared<Memories>()) {}

// Built afresh on each call, so a start after a stop picks up the sharing and bundle values of
// that moment.
ReportingOptions ReportingDiagnostics::options() const {
  ReportingOptions options;
  options.dsn = destination_.dsn;
  options.environment = std::string(rawValue(destination_.environment));
  const PlistDictionary info =
      bundle_ ? bundle_->infoDictionary().value_or(PlistDictionary{}) : PlistDictionary{};
  options.dist = infoText(info, "CFBundleVersion");
  if (target_ == DiagnosticsTarget::credentialProvider) {
    // The extension reports under the app's release: its identifier is the
    // app's with one more part.
    const auto identifier = infoText(info, "CFBundleIdentifier");
    const auto version = infoText(info, "CFBundleShortVersionString");
    const auto build = infoText(info, "CFBundleVersion");
    if (identifier && version && build && identifier->find('.') != std::string::npos) {
      options.releaseName =
          identifier->substr(0, identifier->rfind('.')) + "@" + *version + "+" + *build;
    }
  }
  options.debug = destination_.environment == DiagnosticsEnvironment::development;
  const bool app = target_ == DiagnosticsTarget::app;
  options.enableAutoSessionTracking = app;
  options.enableWatchdogTerminationTracking = app;
  options.enableSystemMetrics = app;
  options.enableAppHangTracking = false;
  if (sharing_) {
    // Read once, when the options are built. The filters below ask isOn() for each record instead,
    // so a change there needs no restart.
    options.enableAutoSessionTracking = app && sharing_->sharesDiagnostics();
    options.sendClientReports = false;
    options.beforeSend = [sharing =
                              sharing_](ReportingEvent event) -> std::optional<ReportingEvent> {
      const auto tag = event.tags.find("diagnostics");
      // The tag set by the detailed report passes its event even with sharing off. The match is
      // exact: "Detailed" is held back like an untagged event.
      if (tag != event.tags.end() && tag->second == "detailed") return event;
      if (!sharing->isOn()) return std::nullopt;
      return event;
    };
    options.beforeSendMetric =
        [sharing = sharing_](ReportingMetric metric) -> std::optional<ReportingMetric> {
      if (!sharing->isOn()) return std::nullopt;
      return metric;
    };
  }
  // Nothing automatic or personal.
  options.sendDefaultPii = false;
  options.enableMemoryIntrospection = false;
  options.attachStacktrace = false;
  options.tracesSampleRate.reset();
  options.enableAutoPerformanceTracing = false;
  options.enableTimeToFullDisplayTracing = false;
  options.enableFileIOTracing = false;
  options.enableCoreDataTracing = false;
  options.enableGraphQLOperationTracking = false;
  options.enableNetworkTracking = false;
  options.enableNetworkBreadcrumbs = false;
  options.enableCaptureFailedRequests = false;
  options.enableAutoBreadcrumbTracking = false;
  options.enableSwizzling = false;
  options.enableDataSwizzling = false;
  options.enableLogs = false;
  return options;
}

// Does nothing while the client runs, so a second call neither changes the options nor asks for
// the identifier again.
void ReportingDiagnostics::start(InstallIDSource installID) {
  if (client_->isRunning()) return;
  client_->start(options());
  const std::string target(rawValue(target_));
  client_->configureScope([&target](ReportingScope& scope) {
    // Events carry the scope's tags and metrics its attributes, so each value is set as both.
    scope.setTag("target", target);
    scope.setAttribute("target", target);
    scope.setTag("channel", "direct");
    scope.setAttribute("channel", "direct");
  });
  if (!installID) return;
  // The user arrives later; records made before it carry none.
  Task<void>::spawn(
      executor_, [client = client_, installID = std::move(installID)]() -> asio::awaitable<void> {
        std::optional<std::string> identifier;
        // A source that throws counts as one without an identifier: the user stays unset and
        // reporting goes on.
        try {
          identifier = co_await installID();
        } catch (...) {
        }
        if (identifier) client->setUser(ReportingUser{*identifier});
      });
}

void ReportingDiagnostics::stop() {
  client_->close();
}

void ReportingDiagnostics::send(TimeInterval within) const {
  if (client_->isRunning()) client_->flush(within);
}

// Without a sharing object a running client is enough. The switch is read on each call, so a
// change takes effect with the next record.
bool ReportingDiagnostics::consents() const {
  return client_->isRunning() && (!sharing_ || sharing_->isOn());
}

// Doesn't ask for consent itself; callers must have checked consents() first.
void ReportingDiagnostics::emit(const Metric& metric) const {
  if (metric.kind == Metric::Kind::count) {
    client_->count(metric.key, 1, metric.attributes);
  } else {
    client_->distribution(metric.key, metric.milliseconds, "millisecond", metric.attributes);
  }
}

void ReportingDiagnostics::report(const CeremonyOutcome& outcome) noexcept {
  // The memories learn of every outcome, whatever consent says.
  const auto duration = memories_->timing.measure(outcome, clock_->uptime());
  const bool issue = memories_->runFailures.isIssue(outcome, clock_->uptime());
  // Returning before the memories are fed would lose the start that a later duration is measured
  // from, and would raise a failure as new although it was seen while consent was off.
  if (!consents()) return;
  if (issue) {
    client_->capture(ceremonyEvent(outcome, duration));
  } else {
    client_->addBreadcrumb(ceremonyBreadcrumb(outcome, duration));
  }
  for (const auto& metric : ceremonyMetrics(outcome, duration)) emit(metric);
}

void ReportingDiagnostics::report(const DeviceFact& fact) noexcept {
  if (!consents()) return;
  const FactRecord record = FactRecord::of(fact);
  // This field decides, not a failure among the attributes: a failed provider renewal has such an
  // attribute and still becomes a breadcrumb.
  if (record.failure) {
    ReportingEvent event;
    event.level = ReportingLevel::error;
    event.message = record.name;
    event.fingerprint = {"home_load", record.failure->name()};
    event.tags = record.attributes;
    client_->capture(std::move(event));
  } else {
    ReportingBreadcrumb crumb;
    crumb.level = ReportingLevel::info;
    crumb.category = record.category;
    crumb.message = record.name;
    for (const auto& [key, value] : record.attributes) crumb.data.emplace(key, value);
    for (const auto& [span, seconds] : record.spans)
      crumb.data.emplace(span + "_ms", milliseconds(seconds));
    client_->addBreadcrumb(std::move(crumb));
  }
  for (const auto& metric : factMetrics(record)) emit(metric);
}

void ReportingDiagnostics::report(const DiagnosticsReport& report) noexcept {
  // Asks only whether the client runs, not consents(); the diagnostics tag set below then takes
  // the event past beforeSend.
  if (!client_->isRunning()) return;
  const std::string moment(rawValue(report.moment));
  ReportingEvent event;
  event.level = ReportingLevel::info;
  event.message = "detailed diagnostics: " + moment + " report";
  // The fixed fingerprint puts the detailed reports in one group, where the reference and moment
  // tags tell them apart.
  event.fingerprint = {"detailed-diagnostics", "report"};
  event.tags = {{"diagnostics", "detailed"}, {"reference", report.reference}, {"report", moment}};
  const Bytes text = bytesOf(report.text);
  client_->capture(std::move(event), [&text](ReportingScope& scope) {
    scope.addAttachment(ReportingAttachment{text, "report.txt", "text/plain"});
  });
}

}  // namespace kavori
