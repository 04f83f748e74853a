#pragma once

#include <cstdint>

#include "platform/KeychainAccessibility.hpp"

namespace kavori {

// The constraints of an access control, with the platform's flag values.
namespace SecAccessControlFlags {
inline constexpr std::uint32_t userPresence = 1u << 0;
inline constexpr std::uint32_t biometryAny = 1u << 1;
inline constexpr std::uint32_t biometryCurrentSet = 1u << 3;
inline constexpr std::uint32_t devicePasscode = 1u << 4;
// Combine the constraints above: any one of them, or all of them.
inline constexpr std::uint32_t orConstraints = 1u << 14;
inline constexpr std::uint32_t andConstraints = 1u << 15;
// The item is a private key that this access control lets sign.
inline constexpr std::uint32_t privateKeyUsage = 1u << 30;
}  // namespace SecAccessControlFlags

// An access-control object: a protection class (when the key may be used at
// all) and constraint flags. A key
// made with one carries it, and every use of the key honours it.
class SecAccessControl {
 public:
  // Throws PlatformError (OSStatus domain, errSecParam -50) for flag bits the
  // platform does not know or for both "or" and "and".
  static SecAccessControl create(KeychainAccessibility protection, std::uint32_t flags);

  KeychainAccessibility protection() const { return protection_; }
  std::uint32_t flags() const { return flags_; }

  // Whether using a key under this control needs the person's confirmation
  // (presence, biometry or the device passcode) first.
  bool requiresUserVerification() const;

  bool operator==(const SecAccessControl&) const = default;

 private:
  SecAccessControl(KeychainAccessibility protection, std::uint32_t flags)
      : protection_(protection), flags_(flags) {}

  KeychainAccessibility protection_;
  std::uint32_t flags_;
};

}  // namespace kavori
