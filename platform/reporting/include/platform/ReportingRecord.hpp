#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/Date.hpp"
#include "platform/ReportingAttachment.hpp"
#include "platform/ReportingBreadcrumb.hpp"
#include "platform/ReportingEvent.hpp"
#include "platform/ReportingMetric.hpp"
#include "platform/ReportingUser.hpp"

namespace kavori {

// What an event carries besides itself, fixed when it was captured.
struct ReportingEventRecord {
  // 32 lower-case hexadecimal digits.
  std::string eventId;
  Date timestamp;
  ReportingEvent event;
  std::vector<ReportingBreadcrumb> breadcrumbs;
  std::optional<ReportingUser> user;
  std::optional<std::string> environment;
  std::optional<std::string> release;
  std::optional<std::string> dist;
  // Ask the service to record the sender's network address.
  bool inferAddress = false;
  std::vector<ReportingAttachment> attachments;

  bool operator==(const ReportingEventRecord&) const = default;
};

// A batch of metrics.
struct ReportingMetricsRecord {
  // 32 lower-case hexadecimal digits: the trace the metrics belong to.
  std::string traceId;
  std::vector<ReportingMetric> metrics;

  bool operator==(const ReportingMetricsRecord&) const = default;
};

// One record waiting in the queue, with the DSN it was made for: it is sent
// only to that destination.
struct ReportingRecord {
  std::string dsn;
  std::variant<ReportingEventRecord, ReportingMetricsRecord> content;

  bool operator==(const ReportingRecord&) const = default;

  // The queue's file form: JSON of this client's own (dates as seconds since
  // 1970, attachments in base64), so that the filters can see a record again
  // before it is sent.
  std::string encoded() const;
  // Nothing for text that is not a record of this form.
  static std::optional<ReportingRecord> decode(std::string_view encodedText);
};

}  // namespace kavori
