#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace kavori {

// The flows that report themselves to diagnostics, one run per attempt. The
// raw values are their wire names.
enum class Ceremony {
  signIn,
  setup,
  passkeyRegistration,
  personalPasskeyRegistration,
  passportCeremony,
  personAttributeVerification,
  passkeyAssertion
};

std::string_view rawValue(Ceremony value);
// Nothing for a text that is not exactly one of the raw values.
std::optional<Ceremony> ceremony(std::string_view rawValue);
// Every case, in declaration order.
const std::vector<Ceremony>& allCeremonies();

}  // namespace kavori
