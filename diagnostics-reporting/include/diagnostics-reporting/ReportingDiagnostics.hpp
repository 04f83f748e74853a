#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "AppFoundation/CeremonyOutcome.hpp"
#include "AppFoundation/CeremonyTiming.hpp"
#include "AppFoundation/Configuration.hpp"
#include "AppFoundation/DetailedDiagnosticsReports.hpp"
#include "AppFoundation/DeviceFact.hpp"
#include "AppFoundation/DiagnosticsReporter.hpp"
#include "AppFoundation/DiagnosticsSharing.hpp"
#include "AppFoundation/RunFailures.hpp"
#include "diagnostics-reporting/DiagnosticsTarget.hpp"
#include "platform/Async.hpp"
#include "platform/Bundle.hpp"
#include "platform/Clock.hpp"
#include "platform/ReportingClient.hpp"

namespace kavori {

// The diagnostics sink that reports: ceremony outcomes, device facts and
// detailed-diagnostics reports become the reporting client's events,
// breadcrumbs and metrics, behind the consent gate.
//
// Consent: an ordinary record is made only while `sharing` is on (the share
// switch, or a detailed-diagnostics period), and the client's filters drop
// any that reach them while it is off, also right before a queued record
// leaves; the detailed report passes by its "diagnostics" = "detailed" tag.
// Without a sharing object nothing is gated. Outcomes always feed the
// timing and failure memories, so a later outcome is measured and judged
// against what happened while consent was off.
//
// Every operation is synchronous, never fails and may be called from any
// thread. Copies share the memories and the client.
class ReportingDiagnostics final : public DiagnosticsReporter, public DetailedDiagnosticsReports {
 public:
  using Attributes = std::map<std::string, std::string>;

  // A metric as the adapter emits it.
  struct Metric {
    enum class Kind { count, distribution };
    Kind kind = Kind::count;
    std::string key;
    // Distributions only.
    double milliseconds = 0;
    Attributes attributes;

    static Metric count(std::string key, Attributes attributes) {
      return {Kind::count, std::move(key), 0, std::move(attributes)};
    }
    static Metric distribution(std::string key, double milliseconds, Attributes attributes) {
      return {Kind::distribution, std::move(key), milliseconds, std::move(attributes)};
    }
    bool operator==(const Metric&) const = default;
  };

  // How long a recorded start or failure is remembered.
  static constexpr TimeInterval memoryAge = 3600;

  // `bundle` is the program's main bundle (its information gives the build
  // and, for the extension, the release); `clock` gives the continuous time
  // that durations are measured on; the install identifier is awaited on
  // `executor`. Starts nothing.
  ReportingDiagnostics(DiagnosticsDestination destination, DiagnosticsTarget target,
                       std::shared_ptr<const DiagnosticsSharing> sharing,
                       std::shared_ptr<ReportingClient> client,
                       std::shared_ptr<const Bundle> bundle, std::shared_ptr<const Clock> clock,
                       Executor executor);

  const DiagnosticsDestination& destination() const { return destination_; }
  DiagnosticsTarget target() const { return target_; }

  // Starts the client once per process (a running client is left as it is),
  // tags the scope with the target and the channel, and sets the user once
  // the source yields an install identifier (without waiting for it).
  void start(InstallIDSource installID) override;
  // Closes the client.
  void stop() override;
  // Flushes a running client, blocking up to `within` seconds.
  void send(TimeInterval within) const;

  void report(const CeremonyOutcome& outcome) noexcept override;
  void report(const DeviceFact& fact) noexcept override;
  // Sent whatever the sharing switch says, with the text as "report.txt".
  void report(const DiagnosticsReport& report) noexcept override;

 private:
  struct Memories {
    CeremonyTiming timing{memoryAge};
    RunFailures runFailures{memoryAge};
  };

  // The option set the client is started with.
  ReportingOptions options() const;
  bool consents() const;
  void emit(const Metric& metric) const;

  DiagnosticsDestination destination_;
  DiagnosticsTarget target_;
  std::shared_ptr<const DiagnosticsSharing> sharing_;
  std::shared_ptr<ReportingClient> client_;
  std::shared_ptr<const Bundle> bundle_;
  std::shared_ptr<const Clock> clock_;
  Executor executor_;
  std::shared_ptr<Memories> memories_;
};

}  // namespace kavori
