/*
 * Translates between a biometric-unlock place and its text, using one list of cases for the way
 * back.
 */
#include "AppFoundation/BiometricUnlockPlace.hpp"

#include "RawValues.hpp"

namespace kavori {

std::string_view rawValue(BiometricUnlockPlace value) {
  switch (value) {
    case BiometricUnlockPlace::setup:
      return "setup";
    case BiometricUnlockPlace::settings:
      return "settings";
  }
  // Reached only by a value outside the enumeration, such as one made by a cast.
  return {};
}

std::optional<BiometricUnlockPlace> biometricUnlockPlace(std::string_view rawValue) {
  return caseWithRawValue(allBiometricUnlockPlaces(), rawValue);
}

const std::vector<BiometricUnlockPlace>& allBiometricUnlockPlaces() {
  static const std::vector<BiometricUnlockPlace> cases{BiometricUnlockPlace::setup,
                                                       BiometricUnlockPlace::settings};
  return cases;
}

}  // namespace kavori
