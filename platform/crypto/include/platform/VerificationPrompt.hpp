#pragma once

#include <string>

namespace kavori {

// What the person is shown when asked to confirm a use of a key: the reason
// the program gives and, for a signature, the site it signs the person in
// to. Any program of the person can start the credential provider and name
// any site, so a verifier shows the site wherever one is given: a signature
// is never confirmed blind.
struct VerificationPrompt {
  std::string reason;
  // The relying party ("login.example.com"); empty for a use that signs the
  // person in nowhere.
  std::string relyingParty;

  // The prompt as one line: "Sign in with your passkey: login.example.com",
  // or the reason alone.
  std::string text() const {
    if (relyingParty.empty()) return reason;
    return reason + ": " + relyingParty;
  }

  bool operator==(const VerificationPrompt&) const = default;
};

}  // namespace kavori
