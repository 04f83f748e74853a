#include "AppFoundation/PublishedPages.hpp"

#include <nlohmann/json.hpp>

#include "platform/JSONCoder.hpp"

#include <utility>

#include "platform/Fatal.hpp"

#ifndef KAVORI_WEBSITE_HOST
#error "KAVORI_WEBSITE_HOST (the maker's web site) is set by AppFoundation/CMakeLists.txt"
#endif

namespace kavori {
namespace {

constexpr const char* termsOfUseKey = "termsOfUse";
constexpr const char* privacyPolicyKey = "privacyPolicy";

std::optional<URL> usable(std::optional<URL> url) {
  if (url && !PublishedPageOverrides::isUsable(*url)) return std::nullopt;
  return url;
}

// One member of the cache form: absent or null gives no URL; a URL text gives
// the URL; anything else makes the whole value undecodable.
bool decodeMember(const nlohmann::json& object, const char* key, std::optional<URL>& out) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = URL::parse(it->get_ref<const std::string&>());
  return out.has_value();
}

URL shippedURL(const std::string& text) {
  auto url = URL::parse(text);
  if (!url) fatalError("The shipped published-page address does not parse: " + text);
  return *std::move(url);
}

}  // namespace

PublishedPageOverrides::PublishedPageOverrides(std::optional<URL> termsOfUse,
                                               std::optional<URL> privacyPolicy)
    : termsOfUse_(usable(std::move(termsOfUse))),
      privacyPolicy_(usable(std::move(privacyPolicy))) {}

bool PublishedPageOverrides::isUsable(const URL& url) {
  // The text is checked, not the parsed scheme and host: the parser folds the
  // scheme's case and reads "https:///path" as having the host "path", where
  // the address as written has no authority at all.
  constexpr std::string_view prefix = "https://";
  const std::string& text = url.absoluteString();
  return text.starts_with(prefix) && text.size() > prefix.size() && text[prefix.size()] != '/' &&
         !url.host().empty();
}

std::string PublishedPageOverrides::json() const {
  // Members in declaration order, as the platform's coder writes them.
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  if (termsOfUse_) object[termsOfUseKey] = termsOfUse_->absoluteString();
  if (privacyPolicy_) object[privacyPolicyKey] = privacyPolicy_->absoluteString();
  return encodePlatformJSON(object);
}

std::optional<PublishedPageOverrides> PublishedPageOverrides::fromJSON(std::string_view text) {
  const auto object = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!object.is_object()) return std::nullopt;
  std::optional<URL> termsOfUse;
  std::optional<URL> privacyPolicy;
  if (!decodeMember(object, termsOfUseKey, termsOfUse) ||
      !decodeMember(object, privacyPolicyKey, privacyPolicy)) {
    return std::nullopt;
  }
  return PublishedPageOverrides(std::move(termsOfUse), std::move(privacyPolicy));
}

const PublishedPages& PublishedPages::shipped() {
  static const PublishedPages pages{
      shippedURL(std::string("https://") + KAVORI_WEBSITE_HOST + "/terms-and-conditions"),
      shippedURL(std::string("https://") + KAVORI_WEBSITE_HOST + "/privacy-policy"),
  };
  return pages;
}

PublishedPages PublishedPages::applying(const PublishedPageOverrides& overrides) const {
  return PublishedPages{overrides.termsOfUse().value_or(termsOfUse),
                        overrides.privacyPolicy().value_or(privacyPolicy)};
}

}  // namespace kavori
