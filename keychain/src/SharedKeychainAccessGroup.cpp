/*
 * Builds the shared group name from the bundle's prefix and the app group.
 */
#include "keychain/SharedKeychainAccessGroup.hpp"

namespace kavori {

std::string SharedKeychainAccessGroup::keychainAccessGroup(std::string_view appGroup,
                                                           const Bundle& mainBundle) {
  // For example, "TEAMID1234." and "group.org.kavori" give "TEAMID1234.group.org.kavori". A
  // missing dictionary, missing entry or non-text value falls through.
  if (const auto info = mainBundle.infoDictionary()) {
    if (const auto found = info->find("AppIdentifierPrefix"); found != info->end()) {
      // Joined as it is: no separator, nothing trimmed.
      if (const std::string* prefix = found->second.asString())
        return *prefix + std::string(appGroup);
    }
  }
  return std::string(appGroup);
}

}  // namespace kavori
