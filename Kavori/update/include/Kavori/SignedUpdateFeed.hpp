#pragma once

#include <cstddef>
#include <string_view>

#include "Kavori/UpdateItem.hpp"
#include "platform/Bytes.hpp"
#include "platform/Ed25519.hpp"

namespace kavori {

// The update feed: a JSON object of two members, "update" (base64 of the
// update's facts, a JSON object) and "signature" (base64 of the publisher's
// Ed25519 signature of exactly those decoded bytes):
//
//   {"update": "eyJ2ZXJzaW9uIjoi...", "signature": "k3Jw..."}
//
// The facts: "version" and "build" (the new bundle's short version and build
// number), "url" (the archive's address), "size" (its length in bytes),
// "installedSize" (the most bytes its files hold unpacked), "sha256" (its
// digest, 64 hex digits) and "signature" (base64 of the Ed25519 signature of
// the archive). Other members are ignored. scripts/update-signing.sh writes it.
struct SignedUpdateFeed {
  // A feed longer than this is refused unread.
  static constexpr std::size_t maximumSize = 64 * 1024;

  // The verified update. The signature is checked before the facts are read,
  // so nothing a third party wrote is looked at beyond the two members.
  // Throws UpdaterError: feedSignatureInvalid when the signature is not
  // `key`'s, feedUnreadable for anything else that is not as above
  // (the archive's address included: HTTPS only, isAllowedUpdateURL).
  static UpdateItem read(ByteView document, const Ed25519PublicKey& key);
};

}  // namespace kavori
