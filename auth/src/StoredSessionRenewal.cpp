/*
 * Renews the session held in the store: it is loaded, exchanged through the token grant for a
 * renewed one, and handed back to the store, which decides whether the result may still replace
 * what is there. With no readable session nothing is sent, while failures of the grant reach the
 * caller.
 */
#include "auth/StoredSessionRenewal.hpp"

namespace kavori {

StoredSessionRenewal::StoredSessionRenewal(std::shared_ptr<SessionStore> store,
                                           const URL& authBaseURL, std::string clientId,
                                           std::shared_ptr<HTTPClient> urlSession,
                                           TokenGrant::Now now, std::shared_ptr<const Clock> clock,
                                           std::shared_ptr<RandomSource> random)
    : store_(std::move(store)),
      grant_(authBaseURL, std::move(clientId), std::move(urlSession), std::move(now),
             std::move(clock), std::move(random)) {}

// An envelope stored without a renewal date yields the distant past here, not nullopt.
asio::awaitable<std::optional<Date>> StoredSessionRenewal::lastRenewal() const {
  const SessionLoad load = co_await store_->load();
  if (load.kind() != SessionLoad::Case::present) co_return std::nullopt;
  co_return load.session()->renewedAt();
}

asio::awaitable<void> StoredSessionRenewal::renew(std::optional<std::string> ifSessionIs) const {
  const SessionLoad load = co_await store_->load();
  if (load.kind() != SessionLoad::Case::present) co_return;
  const Session& stored = *load.session();
  if (!stored.refreshToken()) co_return;
  // Checked before the grant is asked, so a session under another key is left alone.
  if (ifSessionIs && stored.sessionKey().thumbprint() != *ifSessionIs) co_return;
  const Session renewed = co_await grant_.renewed(stored, refreshTimeout);
  // Declined (silently) when the app replaced or renewed the session meanwhile.
  co_await store_->saveRenewal(renewed);
}

}  // namespace kavori
