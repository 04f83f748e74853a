#pragma once

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>

#include "auth/FormBody.hpp"
#include "auth/GrantedTokens.hpp"
#include "auth/SessionKey.hpp"
#include "platform/Clock.hpp"
#include "platform/HTTPClient.hpp"
#include "platform/Random.hpp"
#include "platform/URL.hpp"

namespace kavori {

// Sends one grant to the token endpoint, proved by the session key, and turns
// the answer into tokens or a refusal. Keeps no state between calls; any
// number of grants may run at once.
class TokenGrant {
 public:
  using Now = std::function<Date()>;

  static constexpr TimeInterval defaultTimeout = 60;

  // `now` stamps the receipt of granted tokens; `clock` gives the proofs'
  // issue time and `random` their identifiers.
  TokenGrant(const URL& authBaseURL, std::shared_ptr<HTTPClient> urlSession, Now now,
             std::shared_ptr<const Clock> clock, std::shared_ptr<RandomSource> random);

  const URL& tokenEndpoint() const { return tokenEndpoint_; }

  // POSTs the form `fields` (in their order) with a fresh "DPoP" proof made
  // with `key`, within `timeout` seconds (60 when none is given).
  //
  // Throws: the key's SessionKeyError (nothing is sent); AuthError
  // networkTimeout when the request timed out; other transport failures and
  // cancellation unchanged; for a 200 whose body is no valid token answer
  // (an "expires_in" that is negative, not finite or over ten years
  // included) the DecodingError; for any other status TokenGrantRefusal.
  asio::awaitable<GrantedTokens> send(FormFields fields, SessionKey key,
                                      std::optional<TimeInterval> timeout = std::nullopt) const;

 private:
  URL tokenEndpoint_;
  std::shared_ptr<HTTPClient> urlSession_;
  Now now_;
  std::shared_ptr<const Clock> clock_;
  std::shared_ptr<RandomSource> random_;
};

}  // namespace kavori
