#pragma once

#include <asio/awaitable.hpp>

#include <memory>
#include <string>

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
// two sends that overlap never send one report twice.
class DiagnosticsReports {
 public:
  DiagnosticsReports(DetailedDiagnostics detailed, ReportPorts ports,
                     std::shared_ptr<DetailedDiagnosticsReports> destination);

  const DetailedDiagnostics& detailed() const { return detailed_; }

  // The switch of the stored period now, for the popover's row.
  DetailedDiagnosticsSwitch shown(const Calendar& calendar) const;

  // Sends every report that is due, one after another, each with a fresh
  // look from `menuBar`. Without a due report it reads nothing. Never fails.
  asio::awaitable<void> sendDueReport(MacLookSource& menuBar);

 private:
  asio::awaitable<std::string> text(const ReportDue& due, const MacLook& look, Date collected);
  asio::awaitable<std::string> passkeysLine(const ReportDue& due, const MacLook& look);

  DetailedDiagnostics detailed_;
  ReportPorts ports_;
  std::shared_ptr<DetailedDiagnosticsReports> destination_;
};

}  // namespace kavori
