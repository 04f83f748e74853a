#include "platform/HTTPClient.hpp"

#include <algorithm>
#include <cctype>

namespace kavori {

namespace {

bool sameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    return std::tolower(x) == std::tolower(y);
  });
}

}  // namespace

std::optional<std::string> headerValue(const HTTPHeaders& headers, std::string_view name) {
  for (const auto& [field, value] : headers) {
    if (sameName(field, name)) return value;
  }
  return std::nullopt;
}

void HTTPRequest::setHeader(std::string_view name, std::string value) {
  auto it = std::find_if(headers.begin(), headers.end(),
                         [&](const auto& h) { return sameName(h.first, name); });
  if (it == headers.end()) {
    headers.emplace_back(std::string(name), std::move(value));
    return;
  }
  *it = {std::string(name), std::move(value)};
  headers.erase(std::remove_if(std::next(it), headers.end(),
                               [&](const auto& h) { return sameName(h.first, name); }),
                headers.end());
}

}  // namespace kavori
