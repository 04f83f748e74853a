#pragma once

// Local authentication as the rest of the system asks about it: can the
// person be verified on this computer now (a login password, a fingerprint
// reader with enrolled fingers), and which biometric sensor is there. The
// verification itself goes through `UserVerifier` (UserVerifier.hpp).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/Error.hpp"

namespace kavori {

// The owner-authentication policies, with the platform's values.
enum class LAPolicy : std::int64_t {
  // Biometry only.
  deviceOwnerAuthenticationWithBiometrics = 1,
  // Biometry or the device password.
  deviceOwnerAuthentication = 2,
};

// The biometric sensor, with the platform's values. A context may report a
// value that is none of these.
enum class LABiometryType : std::int64_t {
  none = 0,
  touchID = 1,
  faceID = 2,
  opticID = 4,
};

// The local-authentication error domain and its codes. Failures of checks and
// verifications are errors of this domain (`PlatformError` when thrown).
namespace LAError {
inline constexpr const char* domain = "com.apple.LocalAuthentication";
inline constexpr std::int64_t authenticationFailed = -1;
inline constexpr std::int64_t userCancel = -2;
inline constexpr std::int64_t systemCancel = -4;
inline constexpr std::int64_t passcodeNotSet = -5;
inline constexpr std::int64_t biometryNotAvailable = -6;
inline constexpr std::int64_t biometryNotEnrolled = -7;
inline constexpr std::int64_t biometryLockout = -8;
inline constexpr std::int64_t appCancel = -9;
// The person cannot be asked in the way the request needs.
inline constexpr std::int64_t notInteractive = -1004;

inline ErrorObject object(std::int64_t code) {
  return ErrorObject{domain, code};
}
}  // namespace LAError

// The answer of a policy check: whether the policy can be evaluated now, and
// when it cannot, the error that says why (if the platform gave one; not
// necessarily of the local-authentication domain).
struct LAPolicyCheck {
  bool canEvaluate = false;
  std::optional<ErrorObject> error;
};

// One local-authentication context. Each check makes its own, so no check sees
// the state of an earlier one. The calls block (they may ask system services)
// and are made from a worker thread, one at a time per context.
class LAContext {
 public:
  virtual ~LAContext() = default;

  virtual LAPolicyCheck canEvaluatePolicy(LAPolicy policy) = 0;
  // The biometric sensor. As on the original platform, it is known only once
  // a policy has been checked on this context; before, it is `none`.
  virtual LABiometryType biometryType() const = 0;
};

// Makes a fresh context each time it is called; callable from any thread.
using LAContextFactory = std::function<std::unique_ptr<LAContext>()>;

}  // namespace kavori
