/*
 * Turns an ordered list of languages into one weighted "Accept-Language" value and sets it on the
 * request before passing it on. With an empty list the request goes on without the header being
 * touched here.
 */
#include "GraphQLClient/AcceptLanguageInterceptor.hpp"

#include <algorithm>

namespace kavori {

std::optional<std::string> acceptLanguageHeaderValue(const std::vector<std::string>& languages) {
  if (languages.empty()) return std::nullopt;
  // The first language carries no weight; the next four 0.9 to 0.6.
  constexpr std::size_t weighted = 4;
  std::string value = languages.front();
  const std::size_t count = std::min(languages.size(), 1 + weighted);
  for (std::size_t i = 1; i < count; ++i) {
    value += ", ";
    value += languages[i];
    value += ";q=0.";
    // The digit is 10 - i: three languages "de", "en", "fr" give "de, en;q=0.9, fr;q=0.8".
    value += static_cast<char>('0' + 10 - i);
  }
  return value;
}

asio::awaitable<HTTPResponse> AcceptLanguageInterceptor::intercept(HTTPRequest request,
                                                                   HTTPChainRest rest) {
  if (auto value = acceptLanguageHeaderValue(languages_)) {
    request.setHeader("Accept-Language", std::move(*value));
  }
  co_return co_await rest.proceed(std::move(request));
}

}  // namespace kavori
