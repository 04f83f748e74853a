#include "Kavori/PopoverNoticeState.hpp"

#include "Kavori/DSAnimations.hpp"

namespace kavori {

PopoverNoticeState::PopoverNoticeState(MenuBarStatus status)
    : status_(status), displayed_(status), expanded_(!isReady(status)) {}

std::optional<PopoverNoticeState::Roll> PopoverNoticeState::statusChanged(MenuBarStatus status,
                                                                          bool reduceMotion) {
  status_ = status;
  const bool wanted = !isReady(status);
  if (wanted) displayed_ = status;
  if (wanted == expanded_) return std::nullopt;
  expanded_ = wanted;
  std::optional<AnimationCurve> curve;
  if (!reduceMotion) curve = wanted ? DSAnimations::reveal : collapse;
  rolling_ = Roll{++rolls_, wanted, curve};
  return rolling_;
}

void PopoverNoticeState::rollEnded(std::uint64_t id) {
  // A roll that a newer one replaced ends when that one does; its own end
  // would take the card away in the middle of the newer roll.
  if (!rolling_ || rolling_->id != id) return;
  const bool collapsed = !rolling_->expanding;
  rolling_.reset();
  if (collapsed && !expanded_) displayed_ = MenuBarStatus::ready();
}

}  // namespace kavori
