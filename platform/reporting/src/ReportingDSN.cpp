/*
 * Splits a DSN text into its parts and builds from them the address and the authorization value
 * for sending. parse does the checking and gives nothing for text it cannot use; envelopeURL
 * relies on that and unwraps its URL unchecked, so a value should come from parse.
 */
#include "platform/ReportingDSN.hpp"

#include <algorithm>

namespace kavori {
namespace {

bool isKeyCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

bool isKey(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), isKeyCharacter);
}

}  // namespace

std::optional<ReportingDSN> ReportingDSN::parse(std::string_view text) {
  ReportingDSN dsn;
  dsn.text = std::string(text);
  const auto schemeEnd = text.find("://");
  if (schemeEnd == std::string_view::npos) return std::nullopt;
  dsn.scheme = std::string(text.substr(0, schemeEnd));
  if (dsn.scheme != "https" && dsn.scheme != "http") return std::nullopt;

  std::string_view rest = text.substr(schemeEnd + 3);
  const auto at = rest.find('@');
  const auto slash = rest.find('/');
  // An @ after the first slash belongs to the path, so there is no key.
  if (at == std::string_view::npos || (slash != std::string_view::npos && slash < at)) {
    return std::nullopt;
  }
  const std::string_view userInfo = rest.substr(0, at);
  const auto colon = userInfo.find(':');
  // Without a colon this is the whole user part.
  const std::string_view key = userInfo.substr(0, colon);
  if (!isKey(key)) return std::nullopt;
  dsn.publicKey = std::string(key);
  if (colon != std::string_view::npos) {
    const std::string_view secret = userInfo.substr(colon + 1);
    // "key:@host" is an old way of writing no secret.
    if (!secret.empty()) {
      if (!isKey(secret)) return std::nullopt;
      dsn.secretKey = std::string(secret);
    }
  }

  rest = rest.substr(at + 1);
  const auto pathStart = rest.find('/');
  if (pathStart == std::string_view::npos) return std::nullopt;
  dsn.authority = std::string(rest.substr(0, pathStart));
  const std::string_view path = rest.substr(pathStart);
  if (path.find_first_of("?#") != std::string_view::npos) return std::nullopt;
  // The path starts with a slash, so one is found. "/sub/42" gives project "42" and prefix "/sub";
  // "/42" gives an empty prefix. A slash at the end leaves the project empty, which is refused.
  const auto lastSlash = path.rfind('/');
  const std::string_view project = path.substr(lastSlash + 1);
  if (!isKey(project)) return std::nullopt;
  dsn.projectId = std::string(project);
  dsn.pathPrefix = std::string(path.substr(0, lastSlash));

  // The rest must make a URL with a host (this also refuses blanks and
  // other characters a URL cannot hold).
  const auto url = URL::parse(dsn.scheme + "://" + dsn.authority + dsn.pathPrefix + "/");
  if (!url || url->host().empty()) return std::nullopt;
  return dsn;
}

URL ReportingDSN::envelopeURL() const {
  // parse() has checked that this makes a URL.
  return *URL::parse(scheme + "://" + authority + pathPrefix + "/api/" + projectId + "/envelope/");
}

// The keys hold only letters, digits, '-', '_' and '.', so they cannot break up this
// comma-separated list.
std::string ReportingDSN::authorization(std::string_view client) const {
  std::string value = "Sentry sentry_version=7, sentry_client=";
  value += client;
  value += ", sentry_key=" + publicKey;
  if (secretKey) value += ", sentry_secret=" + *secretKey;
  return value;
}

}  // namespace kavori
