#pragma once

#include <asio/awaitable.hpp>

#include <string>

namespace kavori {

// Tells the token endpoint that a refresh token is no longer wanted. Best
// effort: it never throws; its failures stay inside.
class TokenRevoker {
 public:
  virtual ~TokenRevoker() = default;
  virtual asio::awaitable<void> revoke(std::string refreshToken) = 0;
};

}  // namespace kavori
