#pragma once

#include <optional>
#include <string>

#include "MacCore/ProviderRequestEnd.hpp"

namespace kavori {

// The one answer the program writes: a request's end, or the completion of
// a configuration request (docs/credential-provider-protocol.md).
struct ProviderAnswer {
  // The platform's error domain of a cancelled request.
  static constexpr const char* errorDomain = "ASExtensionErrorDomain";

  // The error code of a cancellation, as the platform numbers it.
  static int code(ProviderRequestEnd::Reason reason);
  static const char* reasonName(ProviderRequestEnd::Reason reason);

  // The JSON of an end; `message` says what went wrong, for an input that
  // could not be read.
  static std::string encode(const ProviderRequestEnd& end,
                            const std::optional<std::string>& message = std::nullopt);
  static std::string configurationCompleted();
};

}  // namespace kavori
