#pragma once

#include "platform/SecAccessControl.hpp"

namespace kavori {

// The access control of a key whose every use is confirmed with the device
// password alone, and which is usable only while a password is set, on this
// device only.
struct PasscodeOnlyAccessControl {
  PasscodeOnlyAccessControl() = delete;

  // Throws the platform's error if the control cannot be made (its fixed
  // arguments give it no reason to); the key store's signing then fails.
  static SecAccessControl make();
};

}  // namespace kavori
