#include "MacCore/SessionRenewals.hpp"

namespace kavori {

asio::awaitable<Session> SessionRenewals::refresh(Session session) {
  Session renewed = co_await auth_->refresh(session);
  // Read once the refresh is back: this task's binding, whatever ran meanwhile.
  if (countsAsRenewal.get()) co_return renewed;
  co_return Session(renewed.accessToken(), session.refreshToken(), renewed.accessTokenExpiresAt(),
                    renewed.subject(), renewed.sessionKey(), session.renewedAt());
}

}  // namespace kavori
