#pragma once

#include <atomic>

#include "platform/SystemLAContext.hpp"
#include "platform/UserVerifier.hpp"

namespace kavori {

// Verifies the person through polkit: its authentication agent asks for the
// person's password (or whatever the desktop's PAM stack accepts, such as a
// fingerprint) for the action of the settings. The agent shows the action's
// own message: polkit lets only privileged callers give a message or the
// details a message could name. So a prompt that names a site is shown first
// as a notification of the desktop, "Sign in with your passkey:
// login.example.com", which stays until the agent has its answer; where none
// can be shown, nobody is asked, since the person would confirm blind. An
// access control without verification flags needs no question.
//
// Answers: verified; -2 when the person dismissed the dialog; -4 when nobody
// answered within `verifyTimeoutMilliseconds` (the dialog is withdrawn); -5
// when polkit cannot be reached (no system bus, no service); -1004 when the
// site cannot be shown; -1 otherwise.
class PolkitUserVerifier final : public UserVerifier {
 public:
  explicit PolkitUserVerifier(SystemAuthenticationSettings settings = {},
                              int verifyTimeoutMilliseconds = 120000);

  void verify(const SecAccessControl& accessControl, const VerificationPrompt& prompt) override;

 private:
  SystemAuthenticationSettings settings_;
  int verifyTimeoutMilliseconds_;
  std::atomic<unsigned> calls_{0};
};

}  // namespace kavori
