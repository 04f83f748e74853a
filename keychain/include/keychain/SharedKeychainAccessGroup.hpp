#pragma once

#include <string>
#include <string_view>

#include "platform/Bundle.hpp"

namespace kavori {

// The keychain access group that the app and its extension share.
struct SharedKeychainAccessGroup {
  SharedKeychainAccessGroup() = delete;

  // The main bundle's "AppIdentifierPrefix" text followed directly by the app
  // group (the prefix, as the build writes it, already ends with "."); the
  // app group alone when the bundle gives no prefix text.
  static std::string keychainAccessGroup(std::string_view appGroup, const Bundle& mainBundle);
};

}  // namespace kavori
