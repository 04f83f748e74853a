/*
 * Turns the updater's state into one status line and decides when to ask the feed again. A ready
 * update outranks a running check, which outranks the last answer.
 */
#include "MacCore/UpdateCheck.hpp"

namespace kavori {

UpdateLine UpdateCheck::line() const {
  if (update_->isReady()) return UpdateLine::ready;
  if (feed_->isChecking()) return UpdateLine::checking;
  const std::optional<UpdateCheckResult> latest = feed_->latest();
  if (!latest) return UpdateLine::notChecked;
  switch (latest->answer) {
    case UpdateCheckResult::Answer::upToDate:
      return UpdateLine::upToDate;
    case UpdateCheckResult::Answer::found:
      return UpdateLine::downloading;
    case UpdateCheckResult::Answer::failed:
      return UpdateLine::couldNotCheck;
  }
  return UpdateLine::notChecked;
}

void UpdateCheck::popoverOpened() {
  const std::optional<UpdateCheckResult> latest = feed_->latest();
  // An answer exactly recheckAge old is checked again; with no answer yet, the check is asked for
  // at once.
  if (latest && now_().timeIntervalSince(latest->heardAt) < recheckAge) return;
  checkNow();
}

void UpdateCheck::checkNow() {
  if (update_->isReady() || feed_->isChecking()) return;
  const std::optional<UpdateCheckResult> latest = feed_->latest();
  // A found update reads as downloading, so another check is not started.
  if (latest && latest->answer == UpdateCheckResult::Answer::found) return;
  feed_->checkInBackground();
}

}  // namespace kavori
