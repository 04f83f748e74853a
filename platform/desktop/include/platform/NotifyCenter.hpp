#pragma once

#include <functional>
#include <memory>
#include <string>

namespace kavori {

// One registration for a notification; destroying it cancels it: once the
// destructor has returned, its handler is not called again.
class NotifyRegistration {
 public:
  virtual ~NotifyRegistration() = default;
};

// Named notifications without payload between the processes of this user.
// Only that a notification was posted travels, not how often: posts that
// come close together may arrive as one delivery.
class NotifyCenter {
 public:
  virtual ~NotifyCenter() = default;

  // Signals every registration for `name`. Posting cannot be seen to fail: a
  // post that does not go out is lost, as the platform's is.
  virtual void post(const std::string& name) = 0;

  // Calls `handler` for each delivery of `name` on a thread of the
  // registration's own, from the moment this returns until the registration
  // goes. Nothing when the center cannot watch that name: there will be no
  // deliveries.
  virtual std::unique_ptr<NotifyRegistration> registerHandler(const std::string& name,
                                                              std::function<void()> handler) = 0;
};

}  // namespace kavori
