#pragma once

#include <asio/awaitable.hpp>

#include <memory>
#include <string>
#include <string_view>

#include "auth/Session.hpp"
#include "auth/SessionLoad.hpp"
#include "keychain/SecureStore.hpp"
#include "platform/Log.hpp"
#include "platform/SecureEnclave.hpp"

namespace kavori {

// The account's one session in the shared keychain, as a JSON envelope that
// the app and the extension both read:
//
//   {"accessToken":…,"refreshToken":…,"expiresAt":…,"subject":…,
//    "sessionKey":{"backing":{"software":{"_0":"<base64>"}}},"renewedAt":…}
//
// dates as seconds since 2001-01-01 (doubles that read back bit for bit).
// Every write tags the item with the session's fence tag,
//
//   <padded base64 of SHA-256 of the key's bytes>.<renewedAt since 1970>
//
// so that a renewal written from outside the app replaces the item only while
// it still holds the session that was renewed.
//
// Operations are virtual so that the session manager can be tested over a
// scripted store.
class SessionStore {
 public:
  static constexpr std::string_view envelopeKey = "org.kavori.session";

  // `enclave` rebuilds stored enclave keys and must not be null
  // (std::invalid_argument): a key loaded without it could not be used, and
  // the session would be taken for one whose key is lost.
  SessionStore(std::shared_ptr<SecureStore> secureStore,
               std::shared_ptr<const SecureEnclave> enclave);
  virtual ~SessionStore() = default;

  // Writes the session unconditionally. Throws EncodingError (nothing is
  // written) or the keychain's SecureStoreError.
  virtual asio::awaitable<void> save(Session session);
  // Present, absent (nothing stored, or no session key in it) or unreadable
  // (the keychain or the envelope failed; logged). Never throws.
  virtual asio::awaitable<SessionLoad> load();
  // Deletes the item; nothing stored is not an error.
  virtual asio::awaitable<void> clear();
  // Writes `renewed` only while it is a strictly later renewal of the stored
  // session and the item is unchanged since it was read. A renewal that is
  // not written is silent. Throws EncodingError or SecureStoreError.
  virtual asio::awaitable<void> saveRenewal(Session renewed);

  // The fence tag of a session.
  static std::string fenceTag(const Session& session);

 private:
  std::shared_ptr<SecureStore> secureStore_;
  std::shared_ptr<const SecureEnclave> enclave_;
  Logger logger_;
};

}  // namespace kavori
