#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/Date.hpp"

namespace kavori {

// Points of the Mac's setup that are remembered once and for good. The
// programs record and read only `setupCompleted`.
enum class SetupMilestone { firstLaunch, setupCompleted, orbadgeClaimPending, firstOrbadge };

std::string_view rawValue(SetupMilestone milestone);
// Nothing for a text that is not exactly one of the raw values.
std::optional<SetupMilestone> setupMilestone(std::string_view rawValue);
// Every case, in declaration order.
const std::vector<SetupMilestone>& allSetupMilestones();

// When the Mac first reached each milestone.
class SetupMilestones {
 public:
  virtual ~SetupMilestones() = default;

  // The date of the first recording; nothing when never recorded.
  virtual std::optional<Date> date(SetupMilestone milestone) const = 0;
  // Records `at` unless a date is there already, which then stays for good;
  // true when this call recorded it. Never fails: a write the suite refuses
  // records nothing (false).
  virtual bool mark(SetupMilestone milestone, Date at) = 0;
};

}  // namespace kavori
