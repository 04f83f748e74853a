#pragma once

// What the cold-start benchmark and its floor program share.

#include <string>

#include "platform/Bytes.hpp"
#include "platform/Keychain.hpp"

namespace kavori::bench {

// The floor's key item: the floor signs with it, the benchmark writes it.
inline KeychainItem floorKeyItem(Bytes der) {
  KeychainItem item;
  item.service = "org.kavori.bench.cold-sign-floor";
  item.account = "p256";
  item.data = std::move(der);
  return item;
}

inline KeychainQuery floorKeyQuery() {
  KeychainQuery query;
  query.service = "org.kavori.bench.cold-sign-floor";
  query.account = "p256";
  return query;
}

// As many bytes as an assertion signs: 37 of authenticator data and a 32-byte
// client-data hash.
inline Bytes signedBytes() {
  return Bytes(69, 0x5A);
}

}  // namespace kavori::bench
