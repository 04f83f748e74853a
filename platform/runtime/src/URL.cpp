#include "platform/URL.hpp"

#include <cctype>
#include <charconv>

namespace kavori {
namespace {

bool isSchemeChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

bool isHex(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Characters a URI may hold as written (RFC 3986: unreserved, reserved and
// percent-escapes); anything else makes the text no URL.
bool hasOnlyURICharacters(std::string_view text) {
  static constexpr std::string_view allowed = "-._~:/?#[]@!$&'()*+,;=";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (std::isalnum(static_cast<unsigned char>(c)) || allowed.find(c) != std::string_view::npos)
      continue;
    if (c == '%' && i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2])) {
      i += 2;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace

std::optional<URL> URL::parse(std::string_view text) {
  if (text.empty() || !hasOnlyURICharacters(text)) return std::nullopt;

  // scheme ":" — the scheme starts with a letter.
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 ||
      !std::isalpha(static_cast<unsigned char>(text[0]))) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < colon; ++i) {
    if (!isSchemeChar(text[i])) return std::nullopt;
  }

  URL url;
  url.text_ = std::string(text);
  url.scheme_ = std::string(text.substr(0, colon));
  std::string_view rest = text.substr(colon + 1);

  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const auto end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
      authority.remove_prefix(at + 1);
    std::string_view host = authority;
    std::string_view port;
    if (authority.starts_with('[')) {
      const auto close = authority.find(']');
      if (close == std::string_view::npos) return std::nullopt;
      host = authority.substr(1, close - 1);
      std::string_view after = authority.substr(close + 1);
      if (!after.empty()) {
        if (after.front() != ':') return std::nullopt;
        port = after.substr(1);
      }
    } else if (const auto portColon = authority.rfind(':'); portColon != std::string_view::npos) {
      host = authority.substr(0, portColon);
      port = authority.substr(portColon + 1);
    }
    if (host.find_first_of("[]") != std::string_view::npos) return std::nullopt;
    if (!port.empty()) {
      int value = 0;
      const auto [end2, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
      if (ec != std::errc() || end2 != port.data() + port.size() || value > 65535)
        return std::nullopt;
      url.port_ = value;
    }
    url.host_ = std::string(host);
  }
  const auto query = rest.find_first_of("?#");
  url.path_ = std::string(rest.substr(0, query));
  return url;
}

URL URL::appendingPath(std::string_view relativePath) const {
  std::string base = text_;
  if (const auto cut = base.find_first_of("?#", scheme_.size()); cut != std::string::npos)
    base.resize(cut);
  while (!relativePath.empty() && relativePath.front() == '/') relativePath.remove_prefix(1);
  if (base.empty() || base.back() != '/') base.push_back('/');
  base.append(relativePath);
  if (auto reparsed = parse(base)) return *reparsed;
  return *this;
}

}  // namespace kavori
