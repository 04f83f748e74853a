#include "MacCore/DiagnosticsReports.hpp"

#include <algorithm>
#include <exception>
#include <set>
#include <vector>

#include "AppFoundation/FailureCase.hpp"
#include "AppFoundation/TaskTeardown.hpp"
#include "MacCore/ReportText.hpp"
#include "platform/Log.hpp"

namespace kavori {
namespace {

Logger logger() {
  return UnifiedLog::logger("org.kavori.app", "MenuBar");
}

using Pattern = ReportText::Pattern;

std::string yesNo(bool value) {
  return value ? "true" : "false";
}

std::string sessionWord(const SessionRead& session) {
  switch (session.kind()) {
    case SessionRead::Case::held:
      return "held";
    case SessionRead::Case::absent:
      return "absent";
    case SessionRead::Case::unreadable:
      break;
  }
  return "(unreadable)";
}

std::string loginItemWords(LoginItemStatus status) {
  switch (status) {
    case LoginItemStatus::registered:
      return "registered";
    case LoginItemStatus::notRegistered:
      return "not registered";
    case LoginItemStatus::notAllowed:
      break;
  }
  return "not allowed";
}

// The sites without repetitions, in code-point order of their canonical
// forms, each written only when it has the shape of a host name.
std::string siteList(const std::vector<PasskeyRow>& rows) {
  std::set<std::string> unique;
  for (const auto& row : rows) unique.insert(row.rpId);
  std::vector<std::pair<std::string, std::string>> sites;
  for (const auto& site : unique) sites.emplace_back(ReportText::canonical(site), site);
  // UTF-8 bytes sort in code-point order.
  std::stable_sort(sites.begin(), sites.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string list;
  for (const auto& [canonical, site] : sites) {
    if (!list.empty()) list += ", ";
    list += ReportText::tested(site, Pattern::site);
  }
  return list;
}

}  // namespace

DiagnosticsReports::DiagnosticsReports(DetailedDiagnostics detailed, ReportPorts ports,
                                       std::shared_ptr<DetailedDiagnosticsReports> destination)
    : detailed_(std::move(detailed)),
      ports_(std::move(ports)),
      destination_(std::move(destination)) {}

DetailedDiagnosticsSwitch DiagnosticsReports::shown(const Calendar& calendar) const {
  const auto state = detailed_.state();
  return DetailedDiagnosticsSwitch::of(state, detailed_.now(), calendar);
}

std::optional<ReportDue> DiagnosticsReports::next() {
  if (unsent_) return std::exchange(unsent_, std::nullopt);
  return detailed_.takeDueReport();
}

bool DiagnosticsReports::wasSent(const ReportDue& due) const {
  return std::find(sent_.begin(), sent_.end(), std::pair(due.moment, due.reference)) != sent_.end();
}

asio::awaitable<void> DiagnosticsReports::sendDueReport(MacLookSource& menuBar) {
  for (;;) {
    // Taken, and so marked, before anything is awaited.
    std::optional<ReportDue> due;
    try {
      due = next();
    } catch (const std::exception& error) {
      logger().error("Could not read the report due: {}", {priv(error.what())});
      co_return;
    }
    // The store did not keep it as taken: it comes back until it does.
    if (!due || wasSent(*due)) co_return;
    std::exception_ptr failure;
    try {
      const MacLook look = co_await menuBar.currentLook();
      const Date collected = detailed_.now();
      std::string body = co_await text(*due, look, collected);
      destination_->report(DiagnosticsReport{due->reference, due->moment, std::move(body)});
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      unsent_ = std::move(due);
      if (isTaskTeardown(failure)) std::rethrow_exception(failure);
      logger().error("Could not send a detailed-diagnostics report: {}",
                     {pub(FailureCase(failure).name())});
      co_return;
    }
    sent_.emplace_back(due->moment, due->reference);
  }
}

asio::awaitable<std::string> DiagnosticsReports::passkeysLine(const ReportDue& due,
                                                              const MacLook& look) {
  const bool opening = due.moment == ReportMoment::opening;
  std::string line = "passkeys listed with macOS: ";
  if (!look.session.isHeld()) {
    line += "(not read without a Session)";
    co_return line;
  }
  if (!look.record) {
    line += "(unreadable)  keys in the Secure Enclave: (unknown)";
    if (opening) line += "  for sites: (unknown)";
    co_return line;
  }
  // Rows written under another session are not this session's.
  const std::vector<PasskeyRow> rows = look.record->countsUnder(*look.session.thumbprint())
                                           ? look.record->credentials
                                           : std::vector<PasskeyRow>{};
  std::optional<std::size_t> keys = 0;
  for (const auto& row : rows) {
    bool held = false;
    try {
      held = co_await ports_.keys->hasKey(row.credentialId);
    } catch (...) {
      keys.reset();
    }
    if (!keys) break;
    if (held) ++*keys;
  }
  line += std::to_string(rows.size()) + "  keys in the Secure Enclave: " +
          (keys ? std::to_string(*keys) : std::string("(unknown)"));
  if (opening) line += "  for sites: " + siteList(rows);
  co_return line;
}

asio::awaitable<std::string> DiagnosticsReports::text(const ReportDue& due, const MacLook& look,
                                                      Date collected) {
  const ReportedBuild& build = ports_.build;
  std::string deviceRegistered;
  try {
    const auto deviceId = co_await ports_.deviceIds->deviceId();
    deviceRegistered = yesNo(deviceId.has_value());
  } catch (...) {
    deviceRegistered = "(unreadable)";
  }
  const LoginItemStatus loginItem = co_await ports_.loginItem->status();
  const std::string passkeys = co_await passkeysLine(due, look);
  const ThisMac& mac = *ports_.mac;
  const std::string macOS = "macOS: " + ReportText::tested(mac.osVersion(), Pattern::version) +
                            "  build: " + ReportText::tested(mac.osBuild(), Pattern::macOSBuild) +
                            "  model: " + ReportText::tested(mac.model(), Pattern::model) +
                            "  language: " + ReportText::tested(mac.language(), Pattern::language);
  const DeviceLock lock = co_await ports_.authenticator->deviceLock();
  const bool appAttest = co_await ports_.appAttest->isSupported();

  const std::string moment(rawValue(due.moment));
  std::string out;
  out += "Kavori detailed diagnostics " + due.reference + ", " + moment + " report\n";
  out += "collected " + ReportText::date(collected) + ", period from " +
         ReportText::date(due.since) + " to " + ReportText::date(due.until) + ", times in UTC\n";
  out += "\n";
  out += "== Kavori\n";
  out += "bundle: " + ReportText::tested(build.bundleIdentifier, Pattern::bundle) +
         "  version: " + ReportText::tested(build.version, Pattern::version) + " (" +
         ReportText::tested(build.build, Pattern::version) + ")" +
         "  environment: " + std::string(rawValue(build.environment)) + "  channel: direct\n";
  out += "session: " + sessionWord(look.session) + "  device registered: " + deviceRegistered +
         "  open at login: " + loginItemWords(loginItem) + "\n";
  out += "on in AutoFill & Passwords: " + yesNo(look.providerIsOn) + "\n";
  out += passkeys + "\n";
  out += "last pass: " +
         (look.lastSynced ? ReportText::date(*look.lastSynced) : std::string("never")) +
         "  update waiting: " + yesNo(look.updateWaiting) + "\n";
  out += "\n";
  out += "== The Mac\n";
  out += macOS + "\n";
  out += "password: " + yesNo(lock.isPresent()) +
         "  Touch ID: " + yesNo(lock.biometric() == BiometricKind::touchID) +
         "  App Attest supported: " + yesNo(appAttest) + "\n";
  co_return ReportText::scrubbed(std::move(out), mac.homeDirectory(), mac.computerName(),
                                 mac.userName());
}

}  // namespace kavori
