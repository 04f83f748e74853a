#pragma once

#include <asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AppFoundation/DetailedDiagnosticsReports.hpp"
#include "MacCore/DetailedDiagnostics.hpp"
#include "MacCore/DetailedDiagnosticsSwitch.hpp"
#include "MacCore/MacLook.hpp"
#include "MacCore/ReportPorts.hpp"
#include "platform/Calendar.hpp"

namespace kavori {

// Turns the reports a detailed-diagnostics period owes into short scrubbed
// texts and hands each to the destination (the reporting adapter). Built by
// the app only, and only with a reporting destination.
//
// Used on the core executor. Each report is taken before the first wait, so
// two sends that overlap never send one report twice. What was sent is also
// remembered for the life of the process: a store whose write is refused
// hands the same report out again, and it is not sent again.
class DiagnosticsReports {
 public:
  DiagnosticsReports(DetailedDiagnostics detailed, ReportPorts ports,
                     std::shared_ptr<DetailedDiagnosticsReports> destination);

  const DetailedDiagnostics& detailed() const { return detailed_; }

  // The switch of the stored period now, for the popover's row.
  DetailedDiagnosticsSwitch shown(const Calendar& calendar) const;

  // Sends every report that is due, one after another, each with a fresh
  // look from `menuBar`. Without a due report it reads nothing. Never fails:
  // a send that fails is logged and its report, already taken, is kept for
  // the next call, which sends it first (also when the task is torn down,
  // which passes on).
  asio::awaitable<void> sendDueReport(MacLookSource& menuBar);

 private:
  asio::awaitable<std::string> text(const ReportDue& due, const MacLook& look, Date collected);
  asio::awaitable<std::string> passkeysLine(const ReportDue& due, const MacLook& look);

  // The next report to send: one kept from a failed send, else the one due.
  std::optional<ReportDue> next();
  bool wasSent(const ReportDue& due) const;

  DetailedDiagnostics detailed_;
  ReportPorts ports_;
  std::shared_ptr<DetailedDiagnosticsReports> destination_;
  std::optional<ReportDue> unsent_;
  // The moment and reference of every report sent by this process.
  std::vector<std::pair<ReportMoment, std::string>> sent_;
};

}  // namespace kavori
