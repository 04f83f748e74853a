#pragma once

#include <asio/awaitable.hpp>

#include <memory>
#include <string>

#include "auth/TokenRevoker.hpp"
#include "platform/HTTPClient.hpp"
#include "platform/URL.hpp"

namespace kavori {

// Tells the revocation endpoint that a refresh token is no longer wanted.
// Best effort: it never throws, retries nothing, and only logs its failures.
class TokenRevocation final : public TokenRevoker {
 public:
  static constexpr TimeInterval timeout = 10;

  TokenRevocation(URL endpoint, std::string clientId, std::shared_ptr<HTTPClient> urlSession);

  const URL& endpoint() const { return endpoint_; }
  const std::string& clientId() const { return clientId_; }

  // Returns once the answer or the failure is in.
  asio::awaitable<void> revoke(std::string refreshToken) override;

 private:
  URL endpoint_;
  std::string clientId_;
  std::shared_ptr<HTTPClient> urlSession_;
};

}  // namespace kavori
