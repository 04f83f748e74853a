#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/URL.hpp"

namespace kavori {

// A reporting destination named by a DSN:
// "<scheme>://<public key>[:<secret>]@<host>[:<port>][/<path>]/<project>".
struct ReportingDSN {
  std::string text;
  std::string scheme;
  std::string publicKey;
  std::optional<std::string> secretKey;
  // The host with its port as written ("127.0.0.1:9000").
  std::string authority;
  // The path before the project, without a trailing "/" ("" or "/reports").
  std::string pathPrefix;
  std::string projectId;

  // Nothing unless the scheme is http or https, a public key and a host are
  // given, and the path ends in a project identifier.
  static std::optional<ReportingDSN> parse(std::string_view text);

  // Where envelopes are posted: "<scheme>://<authority><path>/api/<project>/envelope/".
  URL envelopeURL() const;
  // The value of the authentication header of every request.
  std::string authorization(std::string_view client) const;
};

}  // namespace kavori
