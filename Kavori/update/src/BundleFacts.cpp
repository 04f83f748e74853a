#include "Kavori/BundleFacts.hpp"

#include "platform/Bundle.hpp"
#include "platform/Workspace.hpp"

namespace kavori {

std::optional<BundleFacts> BundleFacts::read(const std::filesystem::path& bundle) {
  const auto info = DirectoryBundle(bundle).infoDictionary();
  if (!info) return std::nullopt;
  const auto text = [&](const char* key) -> const std::string* {
    const auto entry = info->find(key);
    return entry == info->end() ? nullptr : entry->second.asString();
  };
  const auto* identifier = text("CFBundleIdentifier");
  const auto* version = text("CFBundleShortVersionString");
  const auto* build = text("CFBundleVersion");
  const auto executable = SystemWorkspace::executable(bundle);
  if (!identifier || !version || !build || !executable) return std::nullopt;
  return BundleFacts{*identifier, *version, *build, *executable};
}

}  // namespace kavori
