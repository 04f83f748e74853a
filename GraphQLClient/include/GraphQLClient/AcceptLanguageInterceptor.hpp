#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/HTTPInterceptor.hpp"

namespace kavori {

// The "Accept-Language" value for the user's languages in preference order:
// the first as it is, the next four weighted 0.9 down to 0.6, the rest
// dropped ("en-GB, da-DK;q=0.9, de-DE;q=0.8"); nothing for no language.
std::optional<std::string> acceptLanguageHeaderValue(const std::vector<std::string>& languages);

// Sets "Accept-Language" from the languages read when the request's chain
// was made; with none, the request goes without the header.
class AcceptLanguageInterceptor final : public HTTPInterceptor {
 public:
  explicit AcceptLanguageInterceptor(std::vector<std::string> languages)
      : languages_(std::move(languages)) {}

  const std::vector<std::string>& languages() const { return languages_; }

  asio::awaitable<HTTPResponse> intercept(HTTPRequest request, HTTPChainRest rest) override;

 private:
  std::vector<std::string> languages_;
};

}  // namespace kavori
