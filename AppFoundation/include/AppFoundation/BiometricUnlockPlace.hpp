#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace kavori {

// Where biometric unlock was turned off.
enum class BiometricUnlockPlace { setup, settings };

std::string_view rawValue(BiometricUnlockPlace value);
// Nothing for a text that is not exactly one of the raw values.
std::optional<BiometricUnlockPlace> biometricUnlockPlace(std::string_view rawValue);
// Every case, in declaration order.
const std::vector<BiometricUnlockPlace>& allBiometricUnlockPlaces();

}  // namespace kavori
