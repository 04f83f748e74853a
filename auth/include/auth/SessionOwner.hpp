#pragma once

#include <asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "auth/BegunSession.hpp"
#include "auth/Session.hpp"
#include "auth/SessionEvent.hpp"
#include "auth/SessionKey.hpp"
#include "auth/TokenOutcome.hpp"
#include "platform/AsyncStream.hpp"
#include "platform/Error.hpp"

namespace kavori {

enum class SessionBeginFailureCase { storeUnavailable };
// Storing a begun session failed.
class SessionBeginFailure final : public CaseError<SessionBeginFailure, SessionBeginFailureCase> {
 public:
  explicit SessionBeginFailure(
      SessionBeginFailureCase c = SessionBeginFailureCase::storeUnavailable)
      : CaseError(c) {}
  static std::string_view caseName(SessionBeginFailureCase) { return "storeUnavailable"; }
};

enum class SessionReadFailureCase { storeUnreadable };
// The stored session cannot be read now; a later call reads again.
class SessionReadFailure final : public CaseError<SessionReadFailure, SessionReadFailureCase> {
 public:
  explicit SessionReadFailure(SessionReadFailureCase c = SessionReadFailureCase::storeUnreadable)
      : CaseError(c) {}
  static std::string_view caseName(SessionReadFailureCase) { return "storeUnreadable"; }
};

enum class SessionRejectionFailureCase { storeUnavailable };
// Clearing the stored session of a refused session failed.
class SessionRejectionFailure final
    : public CaseError<SessionRejectionFailure, SessionRejectionFailureCase> {
 public:
  explicit SessionRejectionFailure(
      SessionRejectionFailureCase c = SessionRejectionFailureCase::storeUnavailable)
      : CaseError(c) {}
  static std::string_view caseName(SessionRejectionFailureCase) { return "storeUnavailable"; }
};

// The session owner as the app's session lifetime, sign-in, catch-up and menu
// bar use it.
class SessionOwner {
 public:
  virtual ~SessionOwner() = default;

  // Hands a freshly signed-in session over; it is held at once and stored
  // before this returns. Throws SessionBeginFailure when storing failed.
  virtual asio::awaitable<std::shared_ptr<BegunSession>> begin(Session session) = 0;
  // Ends the session (also when none is held) and revokes its refresh token.
  virtual asio::awaitable<void> signOut() = 0;
  virtual asio::awaitable<void> discard() = 0;
  // Ends the session named by its key thumbprint, which another party found
  // refused; true when that was the held session. When another session or
  // none is held, the stored copy is cleared if it is that session, and the
  // answer is false. Throws SessionReadFailure, SessionRejectionFailure or the
  // key's SessionKeyError.
  virtual asio::awaitable<bool> rejectSession(std::string ifSessionIs) = 0;
  // Ends the held session as absent when its key can no longer be used.
  virtual asio::awaitable<void> endAbsentSession() = 0;
  // The key of the current session, or nothing; throws SessionReadFailure
  // while the stored session cannot be read.
  virtual asio::awaitable<std::optional<SessionKey>> currentSession() = 0;
  // Beginnings and endings, in order, buffered without limit, for one reader.
  virtual AsyncStream<SessionEvent> sessionEvents() const = 0;
  // Adopts a renewal of the held session that was stored outside the app.
  virtual asio::awaitable<void> rereadStoredSession() = 0;
  virtual asio::awaitable<TokenOutcome> tokenOutcome() = 0;
  virtual asio::awaitable<TokenOutcome> tokenAfterForcedRefresh() = 0;
};

}  // namespace kavori
