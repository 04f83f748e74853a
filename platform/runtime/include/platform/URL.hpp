#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kavori {

// An absolute URL, parsed once (RFC 3986). Kept as the text it was made from.
class URL {
 public:
  // Nothing for text that is not an absolute URL with a scheme: empty text,
  // spaces or other characters a URL cannot hold, a malformed authority.
  // The parts are kept as written (a scheme's letter case included).
  static std::optional<URL> parse(std::string_view text);

  const std::string& absoluteString() const { return text_; }
  const std::string& scheme() const { return scheme_; }
  // The host, without brackets for an IPv6 literal; empty when it has none
  // ("https:///x" has none).
  const std::string& host() const { return host_; }
  std::optional<int> port() const { return port_; }
  const std::string& path() const { return path_; }

  // Appends a relative path: "https://a/b" + "c/d" gives "https://a/b/c/d"
  // (one "/" between them, whatever either side brings), keeping a trailing
  // "/" of the appended path. The query and fragment of the base are dropped.
  URL appendingPath(std::string_view relativePath) const;

  bool operator==(const URL& other) const { return text_ == other.text_; }

 private:
  std::string text_;
  std::string scheme_;
  std::string host_;
  std::optional<int> port_;
  std::string path_;
};

}  // namespace kavori
