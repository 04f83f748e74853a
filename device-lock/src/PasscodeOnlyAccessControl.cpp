#include "device-lock/PasscodeOnlyAccessControl.hpp"

namespace kavori {

SecAccessControl PasscodeOnlyAccessControl::make() {
  return SecAccessControl::create(KeychainAccessibility::whenPasscodeSetThisDeviceOnly,
                                  SecAccessControlFlags::devicePasscode);
}

}  // namespace kavori
