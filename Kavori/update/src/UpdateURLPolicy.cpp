#include "Kavori/UpdateURLPolicy.hpp"

#include <algorithm>
#include <cctype>
#include <string>

namespace kavori {
namespace {

std::string lowercased(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

bool isAllowedUpdateURL(const URL& url) {
  const std::string scheme = lowercased(url.scheme());
  if (url.host().empty()) return false;
  if (scheme == "https") return true;
#ifdef KAVORI_UPDATES_OVER_LOOPBACK_HTTP
  const std::string host = lowercased(url.host());
  if (scheme == "http") return host == "127.0.0.1" || host == "localhost" || host == "::1";
#endif
  return false;
}

}  // namespace kavori
