#include "MacCore/KeychainStoredSession.hpp"

#include "auth/OAuthClient.hpp"
#include "auth/SessionOwner.hpp"

namespace kavori {

KeychainStoredSession::KeychainStoredSession(std::shared_ptr<SessionStore> store,
                                             const URL& authBaseURL,
                                             std::shared_ptr<HTTPClient> urlSession,
                                             std::shared_ptr<const Clock> clock,
                                             std::shared_ptr<RandomSource> random)
    : store_(store),
      renewal_(
          std::move(store), authBaseURL, std::string(OAuthClient::clientId), std::move(urlSession),
          [clock] { return clock->now(); }, clock, std::move(random)) {}

asio::awaitable<std::optional<std::string>> KeychainStoredSession::thumbprint() {
  const SessionLoad load = co_await store_->load();
  switch (load.kind()) {
    case SessionLoad::Case::present:
      co_return load.session()->sessionKey().thumbprint();
    case SessionLoad::Case::absent:
      co_return std::nullopt;
    case SessionLoad::Case::unreadable:
      break;
  }
  throw SessionReadFailure();
}

asio::awaitable<std::optional<Date>> KeychainStoredSession::lastRenewal() {
  co_return co_await renewal_.lastRenewal();
}

asio::awaitable<void> KeychainStoredSession::renew(std::string ifSessionIs) {
  co_await renewal_.renew(std::move(ifSessionIs));
}

}  // namespace kavori
