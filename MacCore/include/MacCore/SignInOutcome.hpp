#pragma once

#include <memory>

#include "auth/BegunSession.hpp"

namespace kavori {

// How a sign-in with the phone's passkey ended.
class SignInOutcome {
 public:
  enum class Case {
    // The session owner holds the new session and the passkey credential set
    // is open.
    signedIn,
    // The person dismissed the passkey sheet.
    cancelled,
    // The server does not accept the phone passkey the person used.
    personalPasskeyRefused,
    // Anything else went wrong; nothing of the attempt is kept.
    failed,
  };

  static SignInOutcome signedIn(std::shared_ptr<BegunSession> begun) {
    return SignInOutcome(Case::signedIn, std::move(begun));
  }
  static SignInOutcome cancelled() { return SignInOutcome(Case::cancelled, nullptr); }
  static SignInOutcome personalPasskeyRefused() {
    return SignInOutcome(Case::personalPasskeyRefused, nullptr);
  }
  static SignInOutcome failed() { return SignInOutcome(Case::failed, nullptr); }

  Case kind() const { return kind_; }
  // The begun session; null unless signed in.
  const std::shared_ptr<BegunSession>& begun() const { return begun_; }

  bool operator==(const SignInOutcome&) const = default;

 private:
  SignInOutcome(Case kind, std::shared_ptr<BegunSession> begun)
      : kind_(kind), begun_(std::move(begun)) {}

  Case kind_;
  std::shared_ptr<BegunSession> begun_;
};

}  // namespace kavori
