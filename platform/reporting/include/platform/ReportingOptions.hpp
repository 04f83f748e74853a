#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "platform/Date.hpp"
#include "platform/ReportingEvent.hpp"
#include "platform/ReportingMetric.hpp"

namespace kavori {

// How the reporting client runs. A default-constructed set holds the
// client's defaults.
struct ReportingOptions {
  using EventFilter = std::function<std::optional<ReportingEvent>(ReportingEvent)>;
  using MetricFilter = std::function<std::optional<ReportingMetric>(ReportingMetric)>;

  // Where records go: "<scheme>://<public key>@<host>[:<port>][/<path>]/<project>".
  std::string dsn;
  std::optional<std::string> environment;
  // Unset: the client's default, "<bundle identifier>@<short version>+<build>"
  // of the bundle it was given, or none when the bundle lacks one of them.
  std::optional<std::string> releaseName;
  // The build a release was made from.
  std::optional<std::string> dist;
  // Logs what the client queues, sends and drops (never a record's content).
  bool debug = false;

  // Called for every event and every metric before it is queued and again
  // right before it is sent (a queued record waits, maybe until a later run,
  // and must not leave once it would no longer pass). Returning nothing drops
  // it. They run on the caller's thread or on the client's own; they must
  // not call back into the client.
  EventFilter beforeSend;
  MetricFilter beforeSendMetric;

  // Records the client makes about itself: which records it dropped. This
  // client drops records only by the filters and the queue's bound, and
  // reports neither, whatever this says.
  bool sendClientReports = true;
  // Personal data: with this on, events ask the service to record the
  // sender's network address; off, they do not.
  bool sendDefaultPii = false;

  // Capture machinery that reporting clients of other platforms offer. This
  // client records nothing on its own, only what it is handed, so none of
  // these starts anything here; they are kept so that a program's option set
  // says in one place what it allows.
  bool enableAutoSessionTracking = true;
  bool enableWatchdogTerminationTracking = true;
  bool enableSystemMetrics = false;
  bool enableAppHangTracking = true;
  bool enableMemoryIntrospection = true;
  bool attachStacktrace = true;
  std::optional<double> tracesSampleRate;
  bool enableAutoPerformanceTracing = true;
  bool enableTimeToFullDisplayTracing = false;
  bool enableFileIOTracing = true;
  bool enableCoreDataTracing = true;
  bool enableGraphQLOperationTracking = false;
  bool enableNetworkTracking = true;
  bool enableNetworkBreadcrumbs = true;
  bool enableCaptureFailedRequests = true;
  bool enableAutoBreadcrumbTracking = true;
  bool enableSwizzling = true;
  bool enableDataSwizzling = true;
  bool enableLogs = false;

  // The trail keeps the newest breadcrumbs only.
  std::size_t maxBreadcrumbs = 100;
  // Records waiting to be sent, on disk; beyond it the oldest are dropped.
  std::size_t maxQueuedRecords = 100;
  // Metrics travel in batches: when this many are waiting, or the oldest has
  // waited `metricsInterval`.
  std::size_t metricsBatchSize = 100;
  TimeInterval metricsInterval = 5;
};

}  // namespace kavori
