#include "AppFoundation/SetupMilestones.hpp"

#include "AppFoundation/UserDefaultsSetupMilestones.hpp"

#include <exception>

namespace kavori {

std::string_view rawValue(SetupMilestone milestone) {
  switch (milestone) {
    case SetupMilestone::firstLaunch:
      return "first_launch";
    case SetupMilestone::setupCompleted:
      return "setup_completed";
    case SetupMilestone::orbadgeClaimPending:
      return "or_badge_claim_by_username_pending";
    case SetupMilestone::firstOrbadge:
      return "first_or_badge";
  }
  return {};
}

std::optional<SetupMilestone> setupMilestone(std::string_view text) {
  for (const SetupMilestone milestone : allSetupMilestones()) {
    if (rawValue(milestone) == text) return milestone;
  }
  return std::nullopt;
}

const std::vector<SetupMilestone>& allSetupMilestones() {
  static const std::vector<SetupMilestone> all{
      SetupMilestone::firstLaunch, SetupMilestone::setupCompleted,
      SetupMilestone::orbadgeClaimPending, SetupMilestone::firstOrbadge};
  return all;
}

std::string UserDefaultsSetupMilestones::key(SetupMilestone milestone) {
  return "onboarding." + std::string(rawValue(milestone));
}

std::optional<Date> UserDefaultsSetupMilestones::date(SetupMilestone milestone) const {
  // Anything but a date under the key counts as never recorded.
  return defaults_->date(key(milestone));
}

bool UserDefaultsSetupMilestones::mark(SetupMilestone milestone, Date at) {
  if (date(milestone)) return false;
  // Marking never fails: a suite that refuses the write (a file that cannot
  // be replaced) leaves the milestone unrecorded, and the next mark tries
  // again.
  try {
    defaults_->set(key(milestone), at);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace kavori
