#pragma once

#include <string>

#include "platform/Date.hpp"
#include "platform/ReportingRecord.hpp"

namespace kavori {

// The name and version the client gives of itself in every envelope.
struct ReportingSDK {
  static constexpr const char* name = "kavori.reporting";
  static constexpr const char* version = "1.0.0";
};

// The envelopes a DSN-addressed error tracker ingests: one header line, then
// items, each a header line with the payload's length and the payload, each
// followed by a line feed.
struct ReportingEnvelope {
  // An event item followed by one attachment item per attachment.
  static std::string event(const ReportingEventRecord& record, Date sentAt);
  // One metric item holding the batch.
  static std::string metrics(const ReportingMetricsRecord& record, Date sentAt);

  // The event payload alone (the event item's JSON).
  static std::string eventPayload(const ReportingEventRecord& record);
};

}  // namespace kavori
