#pragma once

#include "platform/SecAccessControl.hpp"
#include "platform/VerificationPrompt.hpp"

namespace kavori {

// Local user verification, as an access control demands it before a key may
// be used: the person confirms with biometry or the device password. The
// Linux implementation asks through the desktop (polkit, fprintd).
class UserVerifier {
 public:
  virtual ~UserVerifier() = default;

  // Asks the person to confirm a use of a key protected by `accessControl`,
  // in the way its flags allow, showing `prompt` (its site too, wherever it
  // names one; a verifier that cannot show the site asks nobody and fails
  // with -1004, not interactive). Blocks until answered and
  // returns once the person is verified. Otherwise throws an Error: a
  // PlatformError of the domain "com.apple.LocalAuthentication" with its code
  // (-2 cancelled by the person, -1 authentication failed, -5 no passcode).
  // Safe to call from any thread.
  virtual void verify(const SecAccessControl& accessControl, const VerificationPrompt& prompt) = 0;
};

}  // namespace kavori
