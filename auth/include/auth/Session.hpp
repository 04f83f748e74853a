#pragma once

#include <optional>
#include <string>

#include "auth/SessionKey.hpp"
#include "platform/Date.hpp"

namespace kavori {

// The session record: the tokens, the person's subject and the key that binds
// them. It holds secrets (both tokens and the key's bytes) and lives only in
// memory and in the keychain's session item.
class Session {
 public:
  Session(std::string accessToken, std::optional<std::string> refreshToken,
          Date accessTokenExpiresAt, std::string subject, SessionKey sessionKey, Date renewedAt)
      : accessToken_(std::move(accessToken)),
        refreshToken_(std::move(refreshToken)),
        accessTokenExpiresAt_(accessTokenExpiresAt),
        subject_(std::move(subject)),
        sessionKey_(std::move(sessionKey)),
        renewedAt_(renewedAt) {}

  const std::string& accessToken() const { return accessToken_; }
  // Absent only for stored sessions that never had one; a sign-in always has.
  const std::optional<std::string>& refreshToken() const { return refreshToken_; }
  Date accessTokenExpiresAt() const { return accessTokenExpiresAt_; }
  // The "sub" claim of the access token of the sign-in; refreshes keep it.
  const std::string& subject() const { return subject_; }
  // Never changes during the session.
  const SessionKey& sessionKey() const { return sessionKey_; }
  // When the token answer of the sign-in, or of the latest refresh that
  // counts as a renewal, was received.
  Date renewedAt() const { return renewedAt_; }

  // True when this is a later renewal of `other`: the same key and a strictly
  // later renewal time. Tokens and subject are not compared.
  bool isRenewal(const Session& other) const {
    return sessionKey_ == other.sessionKey_ && renewedAt_ > other.renewedAt_;
  }

  bool operator==(const Session&) const = default;

 private:
  std::string accessToken_;
  std::optional<std::string> refreshToken_;
  Date accessTokenExpiresAt_;
  std::string subject_;
  SessionKey sessionKey_;
  Date renewedAt_;
};

}  // namespace kavori
