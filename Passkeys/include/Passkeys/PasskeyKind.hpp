#pragma once

#include <asio/awaitable.hpp>

#include <concepts>
#include <functional>
#include <string>

#include "Passkeys/RegisteredPersonalPasskey.hpp"
#include "identity/Passkey.hpp"

namespace kavori {

class PasskeyRegistration;
template <class Result>
struct PreparedRegistration;

// What differs between the kinds of passkey that one registration machinery
// registers: the passkey of one Orbadge for one relying party (answered with
// a Passkey) and the person's own passkey (answered with a
// RegisteredPersonalPasskey). `Result` is the server's answer.
template <class Result>
struct PasskeyKind {
  // Asks the registration's server for a challenge for the device.
  using Challenge =
      std::function<asio::awaitable<std::string>(const PasskeyRegistration&, const std::string&)>;
  // Sends a prepared registration to the registration's server.
  using Submit = std::function<asio::awaitable<Result>(const PasskeyRegistration&,
                                                       const PreparedRegistration<Result>&)>;

  Challenge challenge;
  Submit submit;
  // The credential id that the server's answer names.
  std::function<std::string(const Result&)> credentialId;
  // Whether the new key stays when sending fails for a reason other than a
  // PasskeyRegistrationError: the server may have recorded the passkey after
  // all, and the next listing tells.
  bool keepsUnansweredKey = false;

  // The Orbadge id and relying party are captured here.
  static PasskeyKind professional(std::string orbadgeId,
                                  std::string rpId) requires std::same_as<Result, Passkey>;
  static PasskeyKind personal() requires std::same_as<Result, RegisteredPersonalPasskey>;
};

// Each kind's own maker only: clang 14 would instantiate the other kind's
// maker too for a whole-class instantiation, whatever its constraint.
extern template PasskeyKind<Passkey> PasskeyKind<Passkey>::professional(std::string, std::string);
extern template PasskeyKind<RegisteredPersonalPasskey>
PasskeyKind<RegisteredPersonalPasskey>::personal();

}  // namespace kavori
