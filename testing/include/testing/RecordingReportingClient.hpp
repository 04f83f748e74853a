#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ReportingClient.hpp"

namespace kavori::testing {

// A reporting client that records what it is handed, in order, and sends
// nothing. It runs from `start` until `close` and, like the real client,
// ignores records while it does not run; it applies no filter (a test calls
// the recorded options' filters itself).
class RecordingReportingClient final : public ReportingClient {
 public:
  struct Metric {
    ReportingMetric::Kind kind = ReportingMetric::Kind::counter;
    std::string name;
    double value = 0;
    std::optional<std::string> unit;
    Attributes attributes;
    bool operator==(const Metric&) const = default;
  };
  struct Event {
    ReportingEvent event;
    // The attachments the event's own scope callback added.
    std::vector<ReportingAttachment> attachments;
    // Whether it came with a scope callback.
    bool withScope = false;
    bool operator==(const Event&) const = default;
  };
  // Everything in the order it came, as one line each, for order checks:
  // "event <message>", "breadcrumb <message>", "count <name>",
  // "distribution <name>", "flush <timeout>", "start", "close", "user <id>".
  using Calls = std::vector<std::string>;

  bool isRunning() const override;
  void start(ReportingOptions options) override;
  void configureScope(const ScopeCallback& configure) override;
  void setUser(std::optional<ReportingUser> user) override;
  void capture(ReportingEvent event) override;
  void capture(ReportingEvent event, const ScopeCallback& scope) override;
  void addBreadcrumb(ReportingBreadcrumb breadcrumb) override;
  void count(std::string name, std::int64_t value, Attributes attributes) override;
  void distribution(std::string name, double value, std::string unit,
                    Attributes attributes) override;
  bool flush(TimeInterval timeout) override;
  void close() override;

  // The options of every start, in order.
  std::vector<ReportingOptions> starts() const;
  ReportingScope scope() const;
  std::optional<ReportingUser> user() const;
  std::vector<Event> events() const;
  std::vector<ReportingBreadcrumb> breadcrumbs() const;
  std::vector<Metric> metrics() const;
  std::vector<TimeInterval> flushes() const;
  Calls calls() const;

 private:
  mutable std::mutex mutex_;
  bool running_ = false;
  std::vector<ReportingOptions> starts_;
  ReportingScope scope_;
  std::optional<ReportingUser> user_;
  std::vector<Event> events_;
  std::vector<ReportingBreadcrumb> breadcrumbs_;
  std::vector<Metric> metrics_;
  std::vector<TimeInterval> flushes_;
  Calls calls_;
};

}  // namespace kavori::testing
