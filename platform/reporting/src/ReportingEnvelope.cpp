/*
 * Turns event and metrics records into envelopes: a JSON header line followed by items, each
 * framed by its own header line. An event goes out as one JSON item with its attachments as
 * further items, a metrics batch as a single item that lists them all. The functions keep no
 * state; the sending time is passed in, apart from the times the records carry.
 */
#include "platform/ReportingEnvelope.hpp"

#include <nlohmann/json.hpp>

#include "ReportingDataJSON.hpp"
#include "platform/JSONCoder.hpp"

namespace kavori {
namespace {

using Json = nlohmann::ordered_json;

Json sdk() {
  return Json{{"name", ReportingSDK::name}, {"version", ReportingSDK::version}};
}

// An item: its header line with the payload's length in bytes, the payload
// and a line feed.
void appendItem(std::string& envelope, Json header, std::string_view payload) {
  // Counts the payload's bytes without the closing line feed, so "{}" has length 2. A reader can
  // thus find the end of an attachment that itself contains line feeds.
  header["length"] = payload.size();
  envelope += encodePlatformJSON(header);
  envelope += '\n';
  envelope += payload;
  envelope += '\n';
}

}  // namespace

// Optional parts are left out when empty rather than written as null or as empty objects.
std::string ReportingEnvelope::eventPayload(const ReportingEventRecord& record) {
  const ReportingEvent& event = record.event;
  Json out = Json::object();
  out["event_id"] = record.eventId;
  out["timestamp"] = record.timestamp.timeIntervalSince1970();
  out["platform"] = "native";
  out["level"] = std::string(rawValue(event.level));
  out["message"] = Json{{"formatted", event.message}};
  if (!event.fingerprint.empty()) out["fingerprint"] = event.fingerprint;
  if (!event.tags.empty()) {
    Json tags = Json::object();
    for (const auto& [key, value] : event.tags) tags[key] = value;
    out["tags"] = std::move(tags);
  }
  if (!event.extra.empty()) out["extra"] = jsonOf(event.extra);
  if (record.environment) out["environment"] = *record.environment;
  if (record.release) out["release"] = *record.release;
  if (record.dist) out["dist"] = *record.dist;
  // Either reason is enough for a user object: without an identifier but with inferAddress set, it
  // holds the address request alone.
  if (record.user || record.inferAddress) {
    Json user = Json::object();
    if (record.user) user["id"] = record.user->id;
    if (record.inferAddress) user["ip_address"] = "{{auto}}";
    out["user"] = std::move(user);
  }
  if (!record.breadcrumbs.empty()) {
    Json values = Json::array();
    for (const auto& crumb : record.breadcrumbs) {
      Json entry = Json::object();
      // A breadcrumb without a time of its own takes the event's.
      entry["timestamp"] = crumb.timestamp.value_or(record.timestamp).timeIntervalSince1970();
      entry["type"] = "default";
      entry["category"] = crumb.category;
      entry["level"] = std::string(rawValue(crumb.level));
      entry["message"] = crumb.message;
      if (!crumb.data.empty()) entry["data"] = jsonOf(crumb.data);
      values.push_back(std::move(entry));
    }
    out["breadcrumbs"] = Json{{"values", std::move(values)}};
  }
  out["sdk"] = sdk();
  return encodePlatformJSON(out);
}

std::string ReportingEnvelope::event(const ReportingEventRecord& record, Date sentAt) {
  // The sending time is ISO 8601 text, while the times inside payloads are seconds since 1970.
  std::string envelope = encodePlatformJSON(
      Json{{"event_id", record.eventId}, {"sent_at", iso8601(sentAt)}, {"sdk", sdk()}});
  envelope += '\n';
  appendItem(envelope, Json{{"type", "event"}, {"content_type", "application/json"}},
             eventPayload(record));
  for (const auto& attachment : record.attachments) {
    // The bytes go in as they are, with no base64, since the length in the item's header marks
    // their end.
    appendItem(envelope,
               Json{{"type", "attachment"},
                    {"filename", attachment.filename},
                    {"content_type", attachment.contentType},
                    {"attachment_type", "event.attachment"}},
               std::string_view(reinterpret_cast<const char*>(attachment.data.data()),
                                attachment.data.size()));
  }
  return envelope;
}

std::string ReportingEnvelope::metrics(const ReportingMetricsRecord& record, Date sentAt) {
  Json items = Json::array();
  for (const auto& metric : record.metrics) {
    Json entry = Json::object();
    // A metric without a time counts as measured when sent.
    entry["timestamp"] = metric.timestamp.value_or(sentAt).timeIntervalSince1970();
    entry["trace_id"] = record.traceId;
    entry["name"] = metric.name;
    entry["value"] = metric.value;
    if (metric.unit) entry["unit"] = *metric.unit;
    entry["type"] = metric.kind == ReportingMetric::Kind::counter ? "counter" : "distribution";
    if (!metric.attributes.empty()) {
      Json attributes = Json::object();
      for (const auto& [key, value] : metric.attributes) {
        // Attribute values are texts here, so the declared type is the same for each.
        attributes[key] = Json{{"value", value}, {"type", "string"}};
      }
      entry["attributes"] = std::move(attributes);
    }
    items.push_back(std::move(entry));
  }
  std::string envelope = encodePlatformJSON(Json{{"sent_at", iso8601(sentAt)}, {"sdk", sdk()}});
  envelope += '\n';
  appendItem(envelope,
             Json{{"type", "trace_metric"},
                  {"item_count", record.metrics.size()},
                  {"content_type", "application/vnd.sentry.items.trace-metric+json"}},
             encodePlatformJSON(Json{{"items", std::move(items)}}));
  return envelope;
}

}  // namespace kavori
