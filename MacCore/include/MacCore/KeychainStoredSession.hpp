#pragma once

#include <memory>

#include "MacCore/StoredSession.hpp"
#include "auth/SessionStore.hpp"
#include "auth/StoredSessionRenewal.hpp"

namespace kavori {

// The stored session over the keychain's session store, renewed at the token
// endpoint under the auth base URL with the client id both programs use.
class KeychainStoredSession final : public StoredSession {
 public:
  // `clock` stamps the renewal and dates its proofs; `random` names them.
  KeychainStoredSession(std::shared_ptr<SessionStore> store, const URL& authBaseURL,
                        std::shared_ptr<HTTPClient> urlSession, std::shared_ptr<const Clock> clock,
                        std::shared_ptr<RandomSource> random);

  asio::awaitable<std::optional<std::string>> thumbprint() override;
  asio::awaitable<std::optional<Date>> lastRenewal() override;
  // Sends nothing unless the stored session is that one and has a refresh
  // token; the refresh has 10 s, and its result is written only while the
  // stored session is still that one with an older renewal.
  asio::awaitable<void> renew(std::string ifSessionIs) override;

 private:
  std::shared_ptr<SessionStore> store_;
  StoredSessionRenewal renewal_;
};

}  // namespace kavori
