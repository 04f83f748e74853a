/*
 * Gives ceremonies the texts they are known by, and finds a ceremony from such a text. The switch
 * and the list of cases are separate and have to change together: the switch alone supplies the
 * text, while the lookup knows only what the list holds.
 */
#include "AppFoundation/Ceremony.hpp"

#include "RawValues.hpp"

namespace kavori {

std::string_view rawValue(Ceremony value) {
  switch (value) {
    case Ceremony::signIn:
      return "sign_in";
    case Ceremony::setup:
      return "setup";
    case Ceremony::passkeyRegistration:
      return "passkey_registration";
    case Ceremony::personalPasskeyRegistration:
      return "personal_passkey_registration";
    case Ceremony::passportCeremony:
      return "passport_ceremony";
    case Ceremony::personAttributeVerification:
      return "person_attribute_verification";
    case Ceremony::passkeyAssertion:
      return "passkey_assertion";
  }
  return {};
}

std::optional<Ceremony> ceremony(std::string_view rawValue) {
  return caseWithRawValue(allCeremonies(), rawValue);
}

const std::vector<Ceremony>& allCeremonies() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // returned reference.
  static const std::vector<Ceremony> cases{Ceremony::signIn,
                                           Ceremony::setup,
                                           Ceremony::passkeyRegistration,
                                           Ceremony::personalPasskeyRegistration,
                                           Ceremony::passportCeremony,
                                           Ceremony::personAttributeVerification,
                                           Ceremony::passkeyAssertion};
  return cases;
}

}  // namespace kavori
