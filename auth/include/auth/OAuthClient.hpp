#pragma once

#include <string_view>

#include "platform/URL.hpp"

namespace kavori {

// Where the token endpoint lives, and who this client is to it.
struct OAuthClient {
  // The client id both programs give the token endpoint.
  static constexpr std::string_view clientId = "kavori-macos";

  // The auth base URL with "connect/token" appended to its path: "/auth"
  // gives "/auth/connect/token", an empty path or "/" gives "/connect/token".
  static URL tokenEndpoint(const URL& authBaseURL);
};

}  // namespace kavori
