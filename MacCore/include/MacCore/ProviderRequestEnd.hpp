#pragma once

#include <variant>

#include "Passkeys/PasskeyAssertion.hpp"

namespace kavori {

// How one request ends: the entry completes the platform's request with the
// assertion, or cancels it with the reason's error code.
class ProviderRequestEnd {
 public:
  enum class Reason { userCanceled, failed, credentialIdentityNotFound, userInteractionRequired };

  struct Completed {
    PasskeyAssertion assertion;
    bool operator==(const Completed&) const = default;
  };
  struct Cancelled {
    Reason reason;
    bool operator==(const Cancelled&) const = default;
  };

  using Value = std::variant<Completed, Cancelled>;

  static ProviderRequestEnd completed(PasskeyAssertion assertion) {
    return ProviderRequestEnd(Completed{std::move(assertion)});
  }
  static ProviderRequestEnd cancelled(Reason reason) {
    return ProviderRequestEnd(Cancelled{reason});
  }

  const Value& value() const { return value_; }
  // The assertion of a completed request; nullptr for a cancelled one.
  const PasskeyAssertion* assertion() const {
    const auto* completed = std::get_if<Completed>(&value_);
    return completed ? &completed->assertion : nullptr;
  }
  // The reason of a cancelled request; nullptr for a completed one.
  const Reason* reason() const {
    const auto* cancelled = std::get_if<Cancelled>(&value_);
    return cancelled ? &cancelled->reason : nullptr;
  }

  bool operator==(const ProviderRequestEnd&) const = default;

 private:
  explicit ProviderRequestEnd(Value value) : value_(std::move(value)) {}

  Value value_;
};

}  // namespace kavori
