#pragma once

#include <cstdint>
#include <exception>

#include "platform/Error.hpp"

namespace kavori {

// The authorization error domain of the platform's passkey sheet and its
// codes. A back end of the sheet reports the person's cancel as `canceled`;
// only that code of this domain means "no assertion, no failure".
namespace ASAuthorizationError {
inline constexpr const char* domain = "com.apple.AuthenticationServices.AuthorizationError";
inline constexpr std::int64_t unknown = 1000;
inline constexpr std::int64_t canceled = 1001;
inline constexpr std::int64_t invalidResponse = 1002;
inline constexpr std::int64_t notHandled = 1003;
inline constexpr std::int64_t failed = 1004;
inline constexpr std::int64_t notInteractive = 1005;

inline PlatformError error(std::int64_t code) {
  return PlatformError(domain, code);
}

// Whether `error` is this domain's cancel.
bool isCancel(const std::exception_ptr& error);
}  // namespace ASAuthorizationError

}  // namespace kavori
