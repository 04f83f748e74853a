#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/URL.hpp"

namespace kavori {

// The server's replacements for the published pages. Only https addresses with
// a host are ever held: anything else is dropped on the way in, by the
// constructor and by the decoder alike.
class PublishedPageOverrides {
 public:
  PublishedPageOverrides() = default;
  PublishedPageOverrides(std::optional<URL> termsOfUse, std::optional<URL> privacyPolicy);

  const std::optional<URL>& termsOfUse() const { return termsOfUse_; }
  const std::optional<URL>& privacyPolicy() const { return privacyPolicy_; }

  // Scheme exactly "https" as written (case counts) and a host that is present
  // and not empty.
  static bool isUsable(const URL& url);

  // The cache form: {"termsOfUse":"…","privacyPolicy":"…"}, compact, in this
  // order, each member left out when absent ("{}" for none).
  std::string json() const;
  // Nothing when the text is not that form: not JSON, not an object, or a
  // member that is neither absent, null nor a URL text. A URL that breaks the
  // https rule is dropped, not an error.
  static std::optional<PublishedPageOverrides> fromJSON(std::string_view text);

  bool operator==(const PublishedPageOverrides&) const = default;

 private:
  std::optional<URL> termsOfUse_;
  std::optional<URL> privacyPolicy_;
};

// The pages the app links to: its terms of use and its privacy policy.
struct PublishedPages {
  URL termsOfUse;
  URL privacyPolicy;

  // The addresses built into the program, on the maker's web site.
  static const PublishedPages& shipped();

  // Each page with an override takes the override's address.
  PublishedPages applying(const PublishedPageOverrides& overrides) const;

  bool operator==(const PublishedPages&) const = default;
};

}  // namespace kavori
