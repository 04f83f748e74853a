#pragma once

#include <memory>
#include <string>
#include <utility>

#include "AppFoundation/SetupMilestones.hpp"
#include "platform/UserDefaults.hpp"

namespace kavori {

// Milestones kept in a user-defaults suite (the app's standard one): a date
// under "onboarding." followed by the milestone's raw value.
class UserDefaultsSetupMilestones final : public SetupMilestones {
 public:
  explicit UserDefaultsSetupMilestones(std::shared_ptr<UserDefaults> defaults)
      : defaults_(std::move(defaults)) {}

  static std::string key(SetupMilestone milestone);

  std::optional<Date> date(SetupMilestone milestone) const override;
  bool mark(SetupMilestone milestone, Date at) override;

 private:
  std::shared_ptr<UserDefaults> defaults_;
};

}  // namespace kavori
