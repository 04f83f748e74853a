#include "testing/RecordingReportingClient.hpp"

#include <sstream>

namespace kavori::testing {

bool RecordingReportingClient::isRunning() const {
  std::lock_guard lock(mutex_);
  return running_;
}

void RecordingReportingClient::start(ReportingOptions options) {
  std::lock_guard lock(mutex_);
  if (running_) return;
  running_ = true;
  starts_.push_back(std::move(options));
  calls_.push_back("start");
}

void RecordingReportingClient::configureScope(const ScopeCallback& configure) {
  std::lock_guard lock(mutex_);
  if (!running_) return;
  configure(scope_);
}

void RecordingReportingClient::setUser(std::optional<ReportingUser> user) {
  std::lock_guard lock(mutex_);
  if (!running_) return;
  calls_.push_back("user " + (user ? user->id : std::string("(none)")));
  user_ = std::move(user);
}

void RecordingReportingClient::capture(ReportingEvent event) {
  std::lock_guard lock(mutex_);
  if (!running_) return;
  calls_.push_back("event " + event.message);
  events_.push_back(Event{std::move(event), {}, false});
}

void RecordingReportingClient::capture(ReportingEvent event, const ScopeCallback& scope) {
  ReportingScope own;
  if (scope) scope(own);
  std::lock_guard lock(mutex_);
  if (!running_) return;
  calls_.push_back("event " + event.message);
  events_.push_back(Event{std::move(event), own.attachments(), true});
}

void RecordingReportingClient::addBreadcrumb(ReportingBreadcrumb breadcrumb) {
  std::lock_guard lock(mutex_);
  if (!running_) return;
  calls_.push_back("breadcrumb " + breadcrumb.message);
  breadcrumbs_.push_back(std::move(breadcrumb));
}

void RecordingReportingClient::count(std::string name, std::int64_t value, Attributes attributes) {
  std::lock_guard lock(mutex_);
  if (!running_) return;
  calls_.push_back("count " + name);
  metrics_.push_back(Metric{ReportingMetric::Kind::counter, std::move(name),
                            static_cast<double>(value), std::nullopt, std::move(attributes)});
}

void RecordingReportingClient::distribution(std::string name, double value, std::string unit,
                                            Attributes attributes) {
  std::lock_guard lock(mutex_);
  if (!running_) return;
  calls_.push_back("distribution " + name);
  metrics_.push_back(Metric{ReportingMetric::Kind::distribution, std::move(name), value,
                            std::move(unit), std::move(attributes)});
}

bool RecordingReportingClient::flush(TimeInterval timeout) {
  std::lock_guard lock(mutex_);
  std::ostringstream line;
  line << "flush " << timeout;
  calls_.push_back(line.str());
  flushes_.push_back(timeout);
  return running_;
}

void RecordingReportingClient::close() {
  std::lock_guard lock(mutex_);
  if (!running_) return;
  running_ = false;
  calls_.push_back("close");
}

std::vector<ReportingOptions> RecordingReportingClient::starts() const {
  std::lock_guard lock(mutex_);
  return starts_;
}
ReportingScope RecordingReportingClient::scope() const {
  std::lock_guard lock(mutex_);
  return scope_;
}
std::optional<ReportingUser> RecordingReportingClient::user() const {
  std::lock_guard lock(mutex_);
  return user_;
}
std::vector<RecordingReportingClient::Event> RecordingReportingClient::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}
std::vector<ReportingBreadcrumb> RecordingReportingClient::breadcrumbs() const {
  std::lock_guard lock(mutex_);
  return breadcrumbs_;
}
std::vector<RecordingReportingClient::Metric> RecordingReportingClient::metrics() const {
  std::lock_guard lock(mutex_);
  return metrics_;
}
std::vector<TimeInterval> RecordingReportingClient::flushes() const {
  std::lock_guard lock(mutex_);
  return flushes_;
}
RecordingReportingClient::Calls RecordingReportingClient::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

}  // namespace kavori::testing
