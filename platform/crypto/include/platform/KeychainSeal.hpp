#pragma once

// How the keychain seals a value at rest: AES-256-GCM with a fresh 12-byte
// nonce, the item's identity as associated data, so that a value moved to
// another item (or another database under the same key) no longer opens.
//
// Sealed form: version (1 byte, 1) | nonce (12) | ciphertext | tag (16).

#include <optional>
#include <string_view>

#include "platform/Bytes.hpp"
#include "platform/MasterKey.hpp"

namespace kavori::keychain_seal {

inline constexpr std::size_t nonceSize = 12;

struct ItemIdentity {
  std::string_view itemClass;
  std::string_view service;
  std::string_view account;
  std::string_view accessGroup;
};

// Each field length-prefixed, so that no two identities give the same bytes.
Bytes associatedData(const ItemIdentity& identity);

// Throws std::runtime_error when the cipher fails (never for valid input).
Bytes seal(const MasterKey& key, ByteView nonce, ByteView plaintext, ByteView associatedData);
// Nothing when the sealed bytes are malformed or fail authentication.
std::optional<Bytes> open(const MasterKey& key, ByteView sealed, ByteView associatedData);

}  // namespace kavori::keychain_seal
