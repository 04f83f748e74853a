#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kavori {

// The cards of the phone-app panel, left to right: the phone app in the
// App Store, then in Google Play, each with a code of its store page and a
// link to it. A card whose page is no URL (a build without the address
// leaves it empty) is left out; the other is still shown.
struct PhoneAppCard {
  // Texts of the app's string table.
  std::string_view platform;
  std::string_view store;
  // The store's mark among the image assets.
  std::string_view mark;
  // Where the card leads, and what its code encodes.
  std::string destination;

  bool operator==(const PhoneAppCard&) const = default;
};

std::vector<PhoneAppCard> phoneAppCards(std::string_view appStorePage,
                                        std::string_view googlePlayPage);

}  // namespace kavori
