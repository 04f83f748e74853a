#include "MacCore/AppGroupDetailedDiagnosticsStore.hpp"

#include "MacCore/DiagnosticsReference.hpp"

namespace kavori {
namespace {

const PlistValue* entry(const PlistDictionary& dictionary, const char* key) {
  const auto found = dictionary.find(key);
  return found == dictionary.end() ? nullptr : &found->second;
}

std::optional<Date> date(const PlistDictionary& dictionary, const char* key) {
  const auto* value = entry(dictionary, key);
  if (!value || !value->asDate()) return std::nullopt;
  return *value->asDate();
}

std::optional<bool> boolean(const PlistDictionary& dictionary, const char* key) {
  const auto* value = entry(dictionary, key);
  if (!value || !value->asBool()) return std::nullopt;
  return *value->asBool();
}

std::optional<std::string> text(const PlistDictionary& dictionary, const char* key) {
  const auto* value = entry(dictionary, key);
  if (!value || !value->asString()) return std::nullopt;
  return *value->asString();
}

// A reference of another form reads as none.
std::optional<std::string> reference(const PlistDictionary& dictionary) {
  auto stored = text(dictionary, "reference");
  if (!stored || !isDiagnosticsReference(*stored)) return std::nullopt;
  return stored;
}

std::optional<ReportDue> owedReport(const PlistDictionary& period) {
  const auto* value = entry(period, "owed");
  if (!value || !value->asDictionary()) return std::nullopt;
  const auto& owed = *value->asDictionary();
  const auto moment = text(owed, "moment");
  const auto parsed = moment ? reportMoment(*moment) : std::nullopt;
  const auto owedReference = reference(owed);
  const auto since = date(owed, "since");
  const auto until = date(owed, "until");
  if (!parsed || !owedReference || !since || !until) return std::nullopt;
  return ReportDue{*parsed, *owedReference, *since, *until};
}

}  // namespace

std::optional<DetailedDiagnosticsPeriod> AppGroupDetailedDiagnosticsStore::read() const {
  const auto stored = defaults_->object(key);
  if (!stored || !stored->asDictionary()) return std::nullopt;
  const auto& dictionary = *stored->asDictionary();
  const auto startedAt = date(dictionary, "startedAt");
  const auto until = date(dictionary, "until");
  const auto code = reference(dictionary);
  const auto openingReportTaken = boolean(dictionary, "openingReportTaken");
  const auto turnedOff = boolean(dictionary, "turnedOff");
  if (!startedAt || !until || !code || !openingReportTaken || !turnedOff) return std::nullopt;
  return DetailedDiagnosticsPeriod{*startedAt,          *until,     *code,
                                   *openingReportTaken, *turnedOff, owedReport(dictionary)};
}

void AppGroupDetailedDiagnosticsStore::save(const DetailedDiagnosticsPeriod& period) {
  PlistDictionary dictionary{
      {"startedAt", PlistValue(period.startedAt)},
      {"until", PlistValue(period.until)},
      {"reference", PlistValue(period.reference)},
      {"openingReportTaken", PlistValue(period.openingReportTaken)},
      {"turnedOff", PlistValue(period.turnedOff)},
  };
  if (period.owed) {
    dictionary.emplace("owed",
                       PlistValue(PlistDictionary{
                           {"moment", PlistValue(std::string(rawValue(period.owed->moment)))},
                           {"reference", PlistValue(period.owed->reference)},
                           {"since", PlistValue(period.owed->since)},
                           {"until", PlistValue(period.owed->until)},
                       }));
  }
  // The store reports nothing: a write the suite refuses leaves what was
  // there, and the next read shows it.
  try {
    defaults_->set(key, PlistValue(std::move(dictionary)));
  } catch (const std::exception&) {
  }
}

void AppGroupDetailedDiagnosticsStore::clear() {
  try {
    defaults_->remove(key);
  } catch (const std::exception&) {
  }
}

}  // namespace kavori
