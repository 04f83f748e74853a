#pragma once

#include <asio/awaitable.hpp>

#include <memory>

#include "auth/Session.hpp"
#include "auth/SessionRefresher.hpp"
#include "platform/TaskLocal.hpp"

namespace kavori {

// Whether a refresh made for the calling task counts as a renewal of the
// session. The daily catch-up pass binds it to false for all its work, so
// that keeping the tokens fresh in the background never stretches the
// session's renewal time; nothing else binds it.
inline const TaskLocal<bool> countsAsRenewal{true};

// The refresher the app's session manager refreshes through: the token
// endpoint's, with the renewal left out where it does not count.
class SessionRenewals final : public SessionRefresher {
 public:
  explicit SessionRenewals(std::shared_ptr<SessionRefresher> auth) : auth_(std::move(auth)) {}

  // The endpoint's renewed session, or, where the refresh does not count as
  // a renewal, its new access token and expiry with the refresh token and
  // renewal time `session` had. The endpoint's errors pass unchanged.
  asio::awaitable<Session> refresh(Session session) override;

 private:
  std::shared_ptr<SessionRefresher> auth_;
};

}  // namespace kavori
