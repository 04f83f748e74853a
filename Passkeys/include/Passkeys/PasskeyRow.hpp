#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "Passkeys/SigningCredential.hpp"
#include "platform/DecodingError.hpp"

namespace kavori {

// One device passkey the extension may sign with, and what the person is
// shown when choosing it. Stored as a JSON object whose keys are the field
// names, written in this order; the three optional keys are left out when
// absent.
struct PasskeyRow {
  std::string orbadgeId;
  // The base64url text of the raw credential id bytes, as the server records it.
  std::string credentialId;
  // As the server records it.
  std::string userHandle;
  // As the server records it for the passkey.
  std::string rpId;
  // The organization's display name (PasskeyIdentityProjection).
  std::string organizationName;
  // The person's full name.
  std::string holderName;
  std::optional<std::string> jobTitle;
  std::optional<std::string> email;
  // As the server gives it.
  std::optional<std::string> brandColor;

  bool operator==(const PasskeyRow&) const = default;

  // The row's credential id, relying party and user handle.
  SigningCredential signing() const { return {credentialId, rpId, userHandle}; }

  // Throws EncodingError for a text that JSON cannot carry (not UTF-8).
  nlohmann::ordered_json toJSON(const CodingPath& codingPath = {}) const;
  // The six texts are required; the optional keys may be missing or null;
  // other keys are ignored. Throws DecodingError.
  static PasskeyRow fromJSON(const nlohmann::ordered_json& json, const CodingPath& codingPath = {});
};

}  // namespace kavori

template <>
struct std::hash<kavori::PasskeyRow> {
  std::size_t operator()(const kavori::PasskeyRow& row) const noexcept;
};
