#include "platform/SecAccessControl.hpp"

#include "platform/Error.hpp"

namespace kavori {
namespace {

constexpr std::uint32_t verificationFlags =
    SecAccessControlFlags::userPresence | SecAccessControlFlags::biometryAny |
    SecAccessControlFlags::biometryCurrentSet | SecAccessControlFlags::devicePasscode;
constexpr std::uint32_t knownFlags = verificationFlags | SecAccessControlFlags::orConstraints |
                                     SecAccessControlFlags::andConstraints |
                                     SecAccessControlFlags::privateKeyUsage;

constexpr std::int64_t errSecParamStatus = -50;

}  // namespace

SecAccessControl SecAccessControl::create(KeychainAccessibility protection, std::uint32_t flags) {
  if ((flags & ~knownFlags) != 0) {
    throw PlatformError("NSOSStatusErrorDomain", errSecParamStatus, "unknown access-control flags");
  }
  if ((flags & SecAccessControlFlags::orConstraints) != 0 &&
      (flags & SecAccessControlFlags::andConstraints) != 0) {
    throw PlatformError("NSOSStatusErrorDomain", errSecParamStatus,
                        "access-control constraints joined by both \"or\" and \"and\"");
  }
  return SecAccessControl(protection, flags);
}

bool SecAccessControl::requiresUserVerification() const {
  return (flags_ & verificationFlags) != 0;
}

}  // namespace kavori
