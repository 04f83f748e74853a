#pragma once

#include <optional>

#include "auth/Session.hpp"

namespace kavori {

// The result of reading the stored session.
class SessionLoad {
 public:
  enum class Case {
    // A stored session was read.
    present,
    // Nothing is stored, or what is stored names no session key.
    absent,
    // Reading or decoding failed: a session may exist, but which one cannot
    // be told for now.
    unreadable,
  };

  static SessionLoad present(Session session) { return SessionLoad(std::move(session)); }
  static SessionLoad absent() { return SessionLoad(Case::absent); }
  static SessionLoad unreadable() { return SessionLoad(Case::unreadable); }

  Case kind() const { return kind_; }
  // The session read; nothing unless present.
  const std::optional<Session>& session() const { return session_; }

  bool operator==(const SessionLoad&) const = default;

 private:
  explicit SessionLoad(Case kind) : kind_(kind) {}
  explicit SessionLoad(Session session) : kind_(Case::present), session_(std::move(session)) {}

  Case kind_;
  std::optional<Session> session_;
};

}  // namespace kavori
