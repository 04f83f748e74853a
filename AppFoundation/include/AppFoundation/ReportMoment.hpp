#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace kavori {

// Which of a detailed-diagnostics period's two reports one is: the one sent
// when the period begins, or the one sent when it ends.
enum class ReportMoment { opening, closing };

std::string_view rawValue(ReportMoment value);
// Nothing for a text that is not exactly one of the raw values.
std::optional<ReportMoment> reportMoment(std::string_view rawValue);
// Every case, in declaration order.
const std::vector<ReportMoment>& allReportMoments();

}  // namespace kavori
