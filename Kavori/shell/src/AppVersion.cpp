#include "Kavori/AppVersion.hpp"

namespace kavori {
namespace {

std::optional<std::string> stringOf(const Bundle& bundle, const char* key) {
  const std::optional<PlistDictionary> info = bundle.infoDictionary();
  if (!info) return std::nullopt;
  const auto entry = info->find(key);
  if (entry == info->end()) return std::nullopt;
  const std::string* text = entry->second.asString();
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

}  // namespace

std::optional<std::string> AppVersion::shortVersion(const Bundle& bundle) {
  return stringOf(bundle, "CFBundleShortVersionString");
}

std::optional<std::string> AppVersion::buildNumber(const Bundle& bundle) {
  return stringOf(bundle, "CFBundleVersion");
}

std::string AppVersion::text(const Bundle& bundle) {
  return shortVersion(bundle).value_or("") + " (" + buildNumber(bundle).value_or("") + ")";
}

std::optional<std::string> AppVersion::bundleIdentifier(const Bundle& bundle) {
  return stringOf(bundle, "CFBundleIdentifier");
}

}  // namespace kavori
