#pragma once

#include <asio/awaitable.hpp>

#include <optional>
#include <string>

#include "MacCore/HeldSessionFailure.hpp"
#include "auth/SessionOwner.hpp"

namespace kavori {

// Whether a session is held now, as the app's session lifetime, the catch-up
// passes, the run loop and the menu bar ask it.
class SessionRead {
 public:
  enum class Case {
    // A session is held; its key's thumbprint is known.
    held,
    // No session is held.
    absent,
    // It cannot be told: the store cannot be read, or the held key cannot be
    // used.
    unreadable,
  };

  static SessionRead held(std::string thumbprint) { return SessionRead(std::move(thumbprint)); }
  static SessionRead absent() { return SessionRead(Case::absent); }
  static SessionRead unreadable() { return SessionRead(Case::unreadable); }

  Case kind() const { return kind_; }
  // The held session's thumbprint; nothing unless held.
  const std::optional<std::string>& thumbprint() const { return thumbprint_; }
  bool isHeld() const { return kind_ == Case::held; }

  bool operator==(const SessionRead&) const = default;

  // Never fails: any failure to tell reads as unreadable. `owner` must
  // outlive the read.
  static asio::awaitable<SessionRead> read(SessionOwner& owner);
  // The held key's thumbprint, or nothing when no session is held. Throws
  // HeldSessionFailure; a cancelled caller gets CancellationError instead.
  static asio::awaitable<std::optional<std::string>> heldThumbprint(SessionOwner& owner);

 private:
  explicit SessionRead(Case kind) : kind_(kind) {}
  explicit SessionRead(std::string thumbprint)
      : kind_(Case::held), thumbprint_(std::move(thumbprint)) {}

  Case kind_;
  std::optional<std::string> thumbprint_;
};

}  // namespace kavori
