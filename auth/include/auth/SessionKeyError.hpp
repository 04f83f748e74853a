#pragma once

#include <string>
#include <string_view>

#include "platform/Error.hpp"

namespace kavori {

enum class SessionKeyErrorCase {
  // Minting in the Secure Enclave failed.
  enclaveRefused,
  // The stored bytes do not rebuild a key, or the rebuilt key gave no public
  // key or no signature.
  keyUnusable,
};

// The failure of a session-key operation, with the description of the
// platform error behind it (for diagnostics only: nothing decides on it).
class SessionKeyError final : public CaseError<SessionKeyError, SessionKeyErrorCase> {
 public:
  static SessionKeyError enclaveRefused(std::string text) {
    return SessionKeyError(SessionKeyErrorCase::enclaveRefused, std::move(text));
  }
  static SessionKeyError keyUnusable(std::string text) {
    return SessionKeyError(SessionKeyErrorCase::keyUnusable, std::move(text));
  }

  static std::string_view caseName(SessionKeyErrorCase c);

  const std::string& text() const { return text_; }
  std::string description() const override;

  bool operator==(const SessionKeyError& other) const {
    return kind() == other.kind() && text_ == other.text_;
  }

 private:
  SessionKeyError(SessionKeyErrorCase c, std::string text)
      : CaseError(c, ErrorCase::Plain{}), text_(std::move(text)) {}

  std::string text_;
};

}  // namespace kavori
