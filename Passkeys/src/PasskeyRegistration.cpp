#include "Passkeys/PasskeyRegistration.hpp"

#include <exception>
#include <optional>
#include <utility>

#include "AppFoundation/Base64URL.hpp"
#include "Passkeys/PasskeyRegistrationError.hpp"

namespace kavori {

PasskeyRegistration::PasskeyRegistration(std::shared_ptr<PasskeyRegistrationAPI> professional,
                                         std::shared_ptr<PersonalPasskeyAPI> personal,
                                         DevicePasskeyMinter minter,
                                         std::shared_ptr<OneAtATime> appAttestTurns)
    : professional_(std::move(professional)),
      personal_(std::move(personal)),
      minter_(std::move(minter)),
      appAttestTurns_(std::move(appAttestTurns)) {}

template <class Result>
asio::awaitable<PreparedRegistration<Result>> PasskeyRegistration::prepare(
    PasskeyKind<Result> kind, std::string deviceId) const {
  // The challenge request is inside the turn too: a challenge must not wait
  // for another registration's attestation and expire meanwhile.
  auto turn = [this, &kind, &deviceId]() -> asio::awaitable<PreparedRegistration<Result>> {
    std::string challenge = co_await kind.challenge(*this, deviceId);
    std::optional<Bytes> challengeBytes = base64URLDecode(challenge);
    if (!challengeBytes) throw PasskeyRegistrationError::malformedChallenge();
    PasskeyRegistrationMaterial material = co_await minter_.mint(std::move(*challengeBytes));
    co_return PreparedRegistration<Result>{kind, deviceId, std::move(challenge),
                                           std::move(material)};
  };
  co_return co_await appAttestTurns_->run(std::move(turn));
}

template <class Result>
asio::awaitable<Result> PasskeyRegistration::sendOnce(
    const PreparedRegistration<Result>& prepared) const {
  const std::string& credentialId = prepared.material.credentialId;
  std::optional<Result> answer;
  std::exception_ptr failure;
  bool discard = false;
  try {
    answer.emplace(co_await prepared.kind.submit(*this, prepared));
  } catch (const PasskeyRegistrationError&) {
    // The server stated that it did not take this key.
    failure = std::current_exception();
    discard = true;
  } catch (...) {
    failure = std::current_exception();
    discard = !prepared.kind.keepsUnansweredKey;
  }
  if (answer) {
    if (prepared.kind.credentialId(*answer) != credentialId) {
      // The server recorded another credential: the new key is nobody's.
      co_await minter_.keyStore()->discardKey(credentialId);
    }
    co_return std::move(*answer);
  }
  if (discard) co_await minter_.keyStore()->discardKey(credentialId);
  std::rethrow_exception(failure);
}

template <class Result>
asio::awaitable<Result> PasskeyRegistration::submit(PreparedRegistration<Result> prepared) const {
  try {
    co_return co_await sendOnce(prepared);
  } catch (const PasskeyRegistrationError& error) {
    if (error.kind() != PasskeyRegistrationErrorCase::challengeExpired) throw;
  }
  // Only an expired challenge gets another attempt: a fresh challenge and a
  // fresh key (the first was discarded when sending failed), in a new turn.
  PreparedRegistration<Result> again = co_await prepare(prepared.kind, prepared.deviceId);
  co_return co_await sendOnce(again);
}

template <class Result>
asio::awaitable<Result> PasskeyRegistration::registerPasskey(PasskeyKind<Result> kind,
                                                             std::string deviceId) const {
  PreparedRegistration<Result> prepared = co_await prepare(std::move(kind), std::move(deviceId));
  co_return co_await submit(std::move(prepared));
}

// The two kinds there are.
template asio::awaitable<PreparedRegistration<Passkey>> PasskeyRegistration::prepare(
    PasskeyKind<Passkey>, std::string) const;
template asio::awaitable<Passkey> PasskeyRegistration::submit(PreparedRegistration<Passkey>) const;
template asio::awaitable<Passkey> PasskeyRegistration::registerPasskey(PasskeyKind<Passkey>,
                                                                       std::string) const;
template asio::awaitable<PreparedRegistration<RegisteredPersonalPasskey>>
    PasskeyRegistration::prepare(PasskeyKind<RegisteredPersonalPasskey>, std::string) const;
template asio::awaitable<RegisteredPersonalPasskey> PasskeyRegistration::submit(
    PreparedRegistration<RegisteredPersonalPasskey>) const;
template asio::awaitable<RegisteredPersonalPasskey> PasskeyRegistration::registerPasskey(
    PasskeyKind<RegisteredPersonalPasskey>, std::string) const;

}  // namespace kavori
