#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "platform/Error.hpp"

namespace kavori {

enum class SignInRefusalCase { challengeExpired, credentialNotAccepted, assertionInvalid };

// The token endpoint's refusal of a sign-in. An expired challenge and a
// passkey the server does not accept are refusals; an assertion that does
// not verify is a failure.
class SignInRefusal final : public CaseError<SignInRefusal, SignInRefusalCase>, public Refusal {
 public:
  explicit SignInRefusal(SignInRefusalCase c) : CaseError(c) {}
  static SignInRefusal challengeExpired() {
    return SignInRefusal(SignInRefusalCase::challengeExpired);
  }
  static SignInRefusal credentialNotAccepted() {
    return SignInRefusal(SignInRefusalCase::credentialNotAccepted);
  }
  static SignInRefusal assertionInvalid() {
    return SignInRefusal(SignInRefusalCase::assertionInvalid);
  }

  static std::string_view caseName(SignInRefusalCase c) {
    switch (c) {
      case SignInRefusalCase::challengeExpired:
        return "challengeExpired";
      case SignInRefusalCase::credentialNotAccepted:
        return "credentialNotAccepted";
      case SignInRefusalCase::assertionInvalid:
        return "assertionInvalid";
    }
    return {};
  }

  bool isRefusal() const override { return kind() != SignInRefusalCase::assertionInvalid; }

  bool operator==(const SignInRefusal& other) const { return kind() == other.kind(); }
};

}  // namespace kavori

template <>
struct std::hash<kavori::SignInRefusal> {
  std::size_t operator()(const kavori::SignInRefusal& refusal) const noexcept {
    return std::hash<int>{}(static_cast<int>(refusal.kind()));
  }
};
