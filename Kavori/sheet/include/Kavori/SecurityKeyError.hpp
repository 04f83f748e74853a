#pragma once

#include <string>
#include <string_view>

#include "platform/Error.hpp"

namespace kavori {

enum class SecurityKeyErrorCase {
  // No key was connected while the dialog waited for one.
  noKey,
  // The key was not touched (or its PIN not entered) in the time it allows.
  timedOut,
  // Too many wrong PINs: the key must be reset before it is used again.
  pinBlocked,
  // Three wrong PINs in a row: the key takes another PIN once it has been
  // removed and inserted again.
  pinAuthBlocked,
  // The key's own verification is blocked and it has no PIN to fall back on.
  verificationBlocked,
  // The key can verify nobody: it has no PIN and no verification of its own.
  noVerification,
  // The key holds no passkey for the relying party.
  noPasskey,
  // Any other answer of the key or its library: `status` says which.
  keyFailed,
};

// Why a sign-in with a security key failed (not the person's cancel, which is
// none). Reported by its case; the library's status stays in the text.
class SecurityKeyError final : public CaseError<SecurityKeyError, SecurityKeyErrorCase> {
 public:
  explicit SecurityKeyError(SecurityKeyErrorCase c, int status = 0)
      : CaseError(c), status_(status) {}
  static std::string_view caseName(SecurityKeyErrorCase c);

  // The library's status code (FIDO_ERR_*), 0 where none applies.
  int status() const { return status_; }
  std::string description() const override;

 private:
  int status_;
};

}  // namespace kavori
