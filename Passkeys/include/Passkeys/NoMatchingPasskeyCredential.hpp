#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/Error.hpp"

namespace kavori {

enum class NoMatchingPasskeyCredentialCase {
  // Rows exist for the relying party, but the request allows none of their
  // credential ids.
  noneAllowed,
  // No row of the current session names the relying party.
  noneForRelyingParty,
  // Rows match, but the key store holds the key of none of them.
  noneSignable,
};

// Why no passkey row answers a request.
class NoMatchingPasskeyCredential final
    : public CaseError<NoMatchingPasskeyCredential, NoMatchingPasskeyCredentialCase> {
 public:
  // `allowed`: the length of the request's allow list; `recorded`: the rows
  // of the current session for the relying party.
  static NoMatchingPasskeyCredential noneAllowed(std::size_t allowed, std::size_t recorded) {
    return NoMatchingPasskeyCredential(NoMatchingPasskeyCredentialCase::noneAllowed, allowed,
                                       recorded);
  }
  static NoMatchingPasskeyCredential noneForRelyingParty() {
    return NoMatchingPasskeyCredential(NoMatchingPasskeyCredentialCase::noneForRelyingParty, 0, 0);
  }
  static NoMatchingPasskeyCredential noneSignable() {
    return NoMatchingPasskeyCredential(NoMatchingPasskeyCredentialCase::noneSignable, 0, 0);
  }

  static std::string_view caseName(NoMatchingPasskeyCredentialCase c);
  std::string description() const override;

  // For noneAllowed; 0 otherwise.
  std::size_t allowed() const { return allowed_; }
  std::size_t recorded() const { return recorded_; }

  bool operator==(const NoMatchingPasskeyCredential& other) const {
    return kind() == other.kind() && allowed_ == other.allowed_ && recorded_ == other.recorded_;
  }

 private:
  NoMatchingPasskeyCredential(NoMatchingPasskeyCredentialCase c, std::size_t allowed,
                              std::size_t recorded);

  std::size_t allowed_;
  std::size_t recorded_;
};

}  // namespace kavori
