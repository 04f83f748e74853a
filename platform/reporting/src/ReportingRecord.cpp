#include "platform/ReportingRecord.hpp"

#include <nlohmann/json.hpp>

#include "ReportingDataJSON.hpp"
#include "platform/Bytes.hpp"
#include "platform/JSONCoder.hpp"
#include "platform/JSONNesting.hpp"

namespace kavori {
namespace {

using Json = nlohmann::ordered_json;

// Raised inside decoding only; decode() turns it into nothing.
struct Malformed {};

// The version of the file form; a file of another version is not read.
constexpr int formVersion = 1;

const Json& member(const Json& object, const char* key) {
  if (!object.is_object()) throw Malformed{};
  const auto found = object.find(key);
  if (found == object.end()) throw Malformed{};
  return *found;
}

std::string text(const Json& value) {
  if (!value.is_string()) throw Malformed{};
  return value.get<std::string>();
}

double number(const Json& value) {
  if (!value.is_number()) throw Malformed{};
  return value.get<double>();
}

std::optional<std::string> optionalText(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::nullopt;
  return text(*found);
}

ReportingData decodeData(const Json& value) {
  if (!value.is_object()) throw Malformed{};
  ReportingData data;
  for (const auto& [key, item] : value.items()) {
    if (item.is_string()) {
      data.emplace(key, item.get<std::string>());
    } else if (item.is_number()) {
      data.emplace(key, item.get<double>());
    } else {
      throw Malformed{};
    }
  }
  return data;
}

Json encodeTexts(const std::map<std::string, std::string>& map) {
  Json out = Json::object();
  for (const auto& [key, value] : map) out[key] = value;
  return out;
}

std::map<std::string, std::string> decodeTexts(const Json& value) {
  if (!value.is_object()) throw Malformed{};
  std::map<std::string, std::string> map;
  for (const auto& [key, item] : value.items()) map.emplace(key, text(item));
  return map;
}

ReportingLevel decodeLevel(const Json& value) {
  const auto level = reportingLevel(text(value));
  if (!level) throw Malformed{};
  return *level;
}

Json encodeEvent(const ReportingEventRecord& record) {
  Json out = Json::object();
  out["event_id"] = record.eventId;
  out["timestamp"] = record.timestamp.timeIntervalSince1970();
  out["level"] = std::string(rawValue(record.event.level));
  out["message"] = record.event.message;
  out["fingerprint"] = record.event.fingerprint;
  out["tags"] = encodeTexts(record.event.tags);
  out["extra"] = jsonOf(record.event.extra);
  Json crumbs = Json::array();
  for (const auto& crumb : record.breadcrumbs) {
    Json entry = Json::object();
    entry["level"] = std::string(rawValue(crumb.level));
    entry["category"] = crumb.category;
    entry["message"] = crumb.message;
    entry["data"] = jsonOf(crumb.data);
    if (crumb.timestamp) entry["timestamp"] = crumb.timestamp->timeIntervalSince1970();
    crumbs.push_back(std::move(entry));
  }
  out["breadcrumbs"] = std::move(crumbs);
  if (record.user) out["user"] = record.user->id;
  if (record.environment) out["environment"] = *record.environment;
  if (record.release) out["release"] = *record.release;
  if (record.dist) out["dist"] = *record.dist;
  out["infer_address"] = record.inferAddress;
  Json attachments = Json::array();
  for (const auto& attachment : record.attachments) {
    attachments.push_back(Json{{"filename", attachment.filename},
                               {"content_type", attachment.contentType},
                               {"data", base64Encode(attachment.data)}});
  }
  out["attachments"] = std::move(attachments);
  return out;
}

ReportingEventRecord decodeEvent(const Json& in) {
  ReportingEventRecord record;
  record.eventId = text(member(in, "event_id"));
  record.timestamp = Date::fromTimeIntervalSince1970(number(member(in, "timestamp")));
  record.event.level = decodeLevel(member(in, "level"));
  record.event.message = text(member(in, "message"));
  const Json& fingerprint = member(in, "fingerprint");
  if (!fingerprint.is_array()) throw Malformed{};
  for (const auto& part : fingerprint) record.event.fingerprint.push_back(text(part));
  record.event.tags = decodeTexts(member(in, "tags"));
  record.event.extra = decodeData(member(in, "extra"));
  const Json& crumbs = member(in, "breadcrumbs");
  if (!crumbs.is_array()) throw Malformed{};
  for (const auto& entry : crumbs) {
    ReportingBreadcrumb crumb;
    crumb.level = decodeLevel(member(entry, "level"));
    crumb.category = text(member(entry, "category"));
    crumb.message = text(member(entry, "message"));
    crumb.data = decodeData(member(entry, "data"));
    if (entry.contains("timestamp")) {
      crumb.timestamp = Date::fromTimeIntervalSince1970(number(entry["timestamp"]));
    }
    record.breadcrumbs.push_back(std::move(crumb));
  }
  if (auto user = optionalText(in, "user")) record.user = ReportingUser{std::move(*user)};
  record.environment = optionalText(in, "environment");
  record.release = optionalText(in, "release");
  record.dist = optionalText(in, "dist");
  const Json& infer = member(in, "infer_address");
  if (!infer.is_boolean()) throw Malformed{};
  record.inferAddress = infer.get<bool>();
  const Json& attachments = member(in, "attachments");
  if (!attachments.is_array()) throw Malformed{};
  for (const auto& entry : attachments) {
    ReportingAttachment attachment;
    attachment.filename = text(member(entry, "filename"));
    attachment.contentType = text(member(entry, "content_type"));
    if (!base64Decode(text(member(entry, "data")), attachment.data)) throw Malformed{};
    record.attachments.push_back(std::move(attachment));
  }
  return record;
}

Json encodeMetrics(const ReportingMetricsRecord& record) {
  Json out = Json::object();
  out["trace_id"] = record.traceId;
  Json metrics = Json::array();
  for (const auto& metric : record.metrics) {
    Json entry = Json::object();
    entry["type"] = metric.kind == ReportingMetric::Kind::counter ? "counter" : "distribution";
    entry["name"] = metric.name;
    entry["value"] = metric.value;
    if (metric.unit) entry["unit"] = *metric.unit;
    entry["attributes"] = encodeTexts(metric.attributes);
    if (metric.timestamp) entry["timestamp"] = metric.timestamp->timeIntervalSince1970();
    metrics.push_back(std::move(entry));
  }
  out["metrics"] = std::move(metrics);
  return out;
}

ReportingMetricsRecord decodeMetrics(const Json& in) {
  ReportingMetricsRecord record;
  record.traceId = text(member(in, "trace_id"));
  const Json& metrics = member(in, "metrics");
  if (!metrics.is_array()) throw Malformed{};
  for (const auto& entry : metrics) {
    ReportingMetric metric;
    const std::string type = text(member(entry, "type"));
    if (type == "counter") {
      metric.kind = ReportingMetric::Kind::counter;
    } else if (type == "distribution") {
      metric.kind = ReportingMetric::Kind::distribution;
    } else {
      throw Malformed{};
    }
    metric.name = text(member(entry, "name"));
    metric.value = number(member(entry, "value"));
    metric.unit = optionalText(entry, "unit");
    metric.attributes = decodeTexts(member(entry, "attributes"));
    if (entry.contains("timestamp")) {
      metric.timestamp = Date::fromTimeIntervalSince1970(number(entry["timestamp"]));
    }
    record.metrics.push_back(std::move(metric));
  }
  return record;
}

}  // namespace

std::string ReportingRecord::encoded() const {
  Json out = Json::object();
  out["version"] = formVersion;
  out["dsn"] = dsn;
  if (const auto* event = std::get_if<ReportingEventRecord>(&content)) {
    out["event"] = encodeEvent(*event);
  } else {
    out["metrics"] = encodeMetrics(std::get<ReportingMetricsRecord>(content));
  }
  return encodePlatformJSON(out);
}

std::optional<ReportingRecord> ReportingRecord::decode(std::string_view encodedText) {
  // Values inside a record are read back level by level: nesting is capped
  // before that, so a record of a mebibyte of openings cannot use up the stack.
  const std::optional<Json> parsed =
      parseJSONWithinNesting<Json>(encodedText.begin(), encodedText.end());
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Json& in = *parsed;
  try {
    const Json& version = member(in, "version");
    if (!version.is_number_integer() || version.get<int>() != formVersion) return std::nullopt;
    ReportingRecord record;
    record.dsn = text(member(in, "dsn"));
    if (in.contains("event")) {
      record.content = decodeEvent(in["event"]);
    } else {
      record.content = decodeMetrics(member(in, "metrics"));
    }
    return record;
  } catch (const Malformed&) {
    return std::nullopt;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace kavori
