#pragma once

#include "Passkeys/PasskeyRow.hpp"
#include "Passkeys/SigningCredential.hpp"

namespace kavori {

// What a picked credential identity names: one of the professional passkey
// rows (the only kind there is).
class ListedCredential {
 public:
  enum class Case { professional };

  static ListedCredential professional(PasskeyRow row) { return ListedCredential(std::move(row)); }

  Case kind() const { return Case::professional; }
  const PasskeyRow& row() const { return row_; }
  SigningCredential signing() const { return row_.signing(); }

  bool operator==(const ListedCredential&) const = default;

 private:
  explicit ListedCredential(PasskeyRow row) : row_(std::move(row)) {}

  PasskeyRow row_;
};

}  // namespace kavori
