#pragma once

#include <optional>
#include <string>

namespace kavori {

// What the extension's view shows while a request is open.
class ProviderStep {
 public:
  enum class Case {
    // The answer was noPasskey for the relying party; waits for the person to
    // dismiss it.
    noPasskey,
    // An answer is being worked out: the first step of every request.
    signingIn,
    // The computer is signed out; the person may set it up or dismiss.
    noSession,
    // The person chose to set up and the app could not be opened.
    setupUnavailable,
  };

  static ProviderStep noPasskey(std::string rpId) { return ProviderStep(std::move(rpId)); }
  static ProviderStep signingIn() { return ProviderStep(Case::signingIn); }
  static ProviderStep noSession() { return ProviderStep(Case::noSession); }
  static ProviderStep setupUnavailable() { return ProviderStep(Case::setupUnavailable); }

  Case kind() const { return kind_; }
  // The relying party of noPasskey; nothing for the other steps.
  const std::optional<std::string>& rpId() const { return rpId_; }

  bool operator==(const ProviderStep&) const = default;

 private:
  explicit ProviderStep(Case kind) : kind_(kind) {}
  explicit ProviderStep(std::string rpId) : kind_(Case::noPasskey), rpId_(std::move(rpId)) {}

  Case kind_;
  std::optional<std::string> rpId_;
};

}  // namespace kavori
