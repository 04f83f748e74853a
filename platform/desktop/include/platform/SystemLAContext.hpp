#pragma once

#include <optional>
#include <string>

#include "platform/LocalAuthentication.hpp"

namespace kavori {

// Where and how long the desktop's authentication services are asked.
struct SystemAuthenticationSettings {
  // The polkit action that stands for "the person confirms it is them". It is
  // declared by share/polkit-1/actions/org.kavori.app.policy (the person's own
  // password, "auth_self"); polkit knows it once that file is installed.
  std::string polkitAction = "org.kavori.app.verify-user";
  // The bus to ask; the system bus when nothing.
  std::optional<std::string> busAddress;
  // The bus of the notification that names a signature's site; the
  // session's when nothing.
  std::optional<std::string> sessionBusAddress;
  // The limit of each step of a check: connecting, and every question asked.
  int checkTimeoutMilliseconds = 2000;
};

// Local authentication through the desktop's services on the system bus:
//
// - polkit answers whether the person can be verified at all: the owner
//   policy can be evaluated when polkit would challenge the person for the
//   action (an authentication agent would ask for their password). An action
//   that is granted without asking, or refused, means no usable lock.
// - fprintd answers the biometric kind: a fingerprint reader is reported as
//   `touchID`; the biometry policy can be evaluated when the person has
//   enrolled fingers and the owner policy can be evaluated too.
//
// A service that does not answer in time counts as absent, so without a
// system bus the answer is "no password, no sensor". The first check on a
// context asks both services once; later checks on it reuse the answers.
class SystemLAContext final : public LAContext {
 public:
  explicit SystemLAContext(SystemAuthenticationSettings settings = {});

  LAPolicyCheck canEvaluatePolicy(LAPolicy policy) override;
  LABiometryType biometryType() const override;

 private:
  enum class Owner { noAnswer, challenge, grantedWithoutAsking, refused };
  enum class Fingerprint { noAnswer, noReader, notEnrolled, enrolled };

  void probe();

  SystemAuthenticationSettings settings_;
  std::optional<Owner> owner_;
  std::optional<Fingerprint> fingerprint_;
};

}  // namespace kavori
