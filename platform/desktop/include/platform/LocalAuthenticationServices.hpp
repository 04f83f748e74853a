#pragma once

#include <memory>

#include "platform/LocalAuthentication.hpp"
#include "platform/Paths.hpp"
#include "platform/UserVerifier.hpp"

namespace kavori {

// The local authentication a program is built with: the desktop's services
// in a shipped program, the simulated device in a test build only. Each
// program's entry chooses at build time; nothing at run time can. The two
// live in files of their own, so a program links only the one it names.
struct LocalAuthenticationServices {
  LAContextFactory context;
  std::shared_ptr<UserVerifier> verifier;

  // polkit for the verification, the desktop's policy checks.
  static LocalAuthenticationServices system();
  // The simulated device of this user's folders (SimulatedDevice.hpp).
  static LocalAuthenticationServices simulated(const UserDirectories& directories);
};

}  // namespace kavori
