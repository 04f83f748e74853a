/*
 * Derives the token endpoint by appending "connect/token" to the base URL.
 */
#include "auth/OAuthClient.hpp"

namespace kavori {

URL OAuthClient::tokenEndpoint(const URL& authBaseURL) {
  return authBaseURL.appendingPath("connect/token");
}

}  // namespace kavori
