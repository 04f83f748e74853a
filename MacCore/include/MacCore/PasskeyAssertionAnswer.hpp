#pragma once

#include <string>
#include <variant>

#include "Passkeys/PasskeyAssertion.hpp"

namespace kavori {

// How the provider answered a request.
class PasskeyAssertionAnswer {
 public:
  // The assertion was signed; it holds every value the platform's assertion
  // credential needs.
  struct Signed {
    PasskeyAssertion assertion;
    bool operator==(const Signed&) const = default;
  };
  // This computer holds no usable passkey for the request's relying party.
  struct NoPasskey {
    std::string rpId;
    bool operator==(const NoPasskey&) const = default;
  };
  // No usable session: none stored, or the stored one noted as rejected.
  struct NoSession {
    bool operator==(const NoSession&) const = default;
  };
  // Cancelled: local authentication by the person, the choice withdrawn, the
  // answering task cancelled, or no choice could be asked.
  struct Cancelled {
    bool operator==(const Cancelled&) const = default;
  };
  // Anything else (a computer without a device lock included); the reason
  // goes to diagnostics only.
  struct Failed {
    bool operator==(const Failed&) const = default;
  };

  using Value = std::variant<Signed, NoPasskey, NoSession, Cancelled, Failed>;

  static PasskeyAssertionAnswer signedWith(PasskeyAssertion assertion) {
    return PasskeyAssertionAnswer(Signed{std::move(assertion)});
  }
  static PasskeyAssertionAnswer noPasskey(std::string rpId) {
    return PasskeyAssertionAnswer(NoPasskey{std::move(rpId)});
  }
  static PasskeyAssertionAnswer noSession() { return PasskeyAssertionAnswer(NoSession{}); }
  static PasskeyAssertionAnswer cancelled() { return PasskeyAssertionAnswer(Cancelled{}); }
  static PasskeyAssertionAnswer failed() { return PasskeyAssertionAnswer(Failed{}); }

  const Value& value() const { return value_; }
  template <class Case>
  bool is() const {
    return std::holds_alternative<Case>(value_);
  }
  // The case's payload, or nullptr for another case.
  template <class Case>
  const Case* as() const {
    return std::get_if<Case>(&value_);
  }

  bool operator==(const PasskeyAssertionAnswer&) const = default;

 private:
  explicit PasskeyAssertionAnswer(Value value) : value_(std::move(value)) {}

  Value value_;
};

}  // namespace kavori
