#include "Kavori/PhoneAppCards.hpp"

#include "platform/URL.hpp"

namespace kavori {

std::vector<PhoneAppCard> phoneAppCards(std::string_view appStorePage,
                                        std::string_view googlePlayPage) {
  const PhoneAppCard every[] = {
      {"iPhone", "App Store", "AppleMark", std::string(appStorePage)},
      {"Android", "Google Play", "GooglePlayMark", std::string(googlePlayPage)},
  };
  std::vector<PhoneAppCard> cards;
  for (const PhoneAppCard& card : every)
    if (URL::parse(card.destination)) cards.push_back(card);
  return cards;
}

}  // namespace kavori
