#pragma once

#include <functional>
#include <memory>

#include "MacCore/PendingUpdate.hpp"
#include "MacCore/UpdateFeed.hpp"
#include "MacCore/UpdateLine.hpp"
#include "platform/Date.hpp"

namespace kavori {

// When to look for updates, and the update line of the settings page. Keeps
// no state: everything is read from the feed and the pending update when it
// is asked. Used on the core executor.
class UpdateCheck {
 public:
  using Now = std::function<Date()>;

  // An answer at least this old is looked for again when the popover opens.
  static constexpr TimeInterval recheckAge = 300;

  UpdateCheck(std::shared_ptr<UpdateFeed> feed, std::shared_ptr<PendingUpdate> update, Now now)
      : feed_(std::move(feed)), update_(std::move(update)), now_(std::move(now)) {}

  // Never `restarting`: that is the installer's to say.
  UpdateLine line() const;
  // Checks when nothing has been heard yet or the newest answer is at least
  // `recheckAge` old (an answer from the future, after the clock went back,
  // counts as new).
  void popoverOpened();
  // "Check for updates": a check unless an update is ready, one runs, or the
  // newest answer found an update (it is being downloaded).
  void checkNow();

 private:
  std::shared_ptr<UpdateFeed> feed_;
  std::shared_ptr<PendingUpdate> update_;
  Now now_;
};

}  // namespace kavori
