#include "Kavori/SecurityKeyBackEnd.hpp"

#include <fido/err.h>

#include <utility>
#include <vector>

#include "Kavori/ASAuthorizationError.hpp"
#include "Kavori/AssertionClientData.hpp"
#include "Kavori/SecurityKeyError.hpp"
#include "SecurityKeyAttempt.hpp"
#include "platform/SHA256.hpp"

namespace kavori {
namespace {

// What the key's library said of an assertion.
struct Answer {
  int status = FIDO_OK;
  std::vector<Fido2::Assertion> assertions;
};

struct Verification {
  bool hasPin = false;
  bool builtIn = false;
};

// The dialog stays exactly as long as the sign-in.
class OpenDialog {
 public:
  explicit OpenDialog(SecurityKeyPrompt& prompt) : prompt_(prompt) {}
  ~OpenDialog() { prompt_.close(); }
  OpenDialog(const OpenDialog&) = delete;
  OpenDialog& operator=(const OpenDialog&) = delete;

 private:
  SecurityKeyPrompt& prompt_;
};

// A status of the key's after which the sign-in cannot go on; nothing for
// the ones the sign-in answers itself (a wrong PIN, a PIN wanted).
std::optional<SecurityKeyError> failureOf(int status, const Verification& key) {
  switch (status) {
    case FIDO_ERR_USER_ACTION_TIMEOUT:
    case FIDO_ERR_ACTION_TIMEOUT:
    case FIDO_ERR_PIN_TOKEN_EXPIRED:
      return SecurityKeyError(SecurityKeyErrorCase::timedOut, status);
    case FIDO_ERR_PIN_BLOCKED:
      return SecurityKeyError(SecurityKeyErrorCase::pinBlocked, status);
    case FIDO_ERR_PIN_AUTH_BLOCKED:
      return SecurityKeyError(SecurityKeyErrorCase::pinAuthBlocked, status);
    case FIDO_ERR_UV_BLOCKED:
      if (key.hasPin) return std::nullopt;
      return SecurityKeyError(SecurityKeyErrorCase::verificationBlocked, status);
    case FIDO_ERR_PIN_NOT_SET:
    case FIDO_ERR_UNSUPPORTED_OPTION:
      return SecurityKeyError(SecurityKeyErrorCase::noVerification, status);
    case FIDO_ERR_NO_CREDENTIALS:
      return SecurityKeyError(SecurityKeyErrorCase::noPasskey, status);
    default:
      return SecurityKeyError(SecurityKeyErrorCase::keyFailed, status);
  }
}

}  // namespace

SecurityKeyBackEnd::SecurityKeyBackEnd(MakeFido2 makeFido2,
                                       std::shared_ptr<SecurityKeyPrompt> prompt, WorkerPool& pool,
                                       std::shared_ptr<Clock> clock)
    : makeFido2_(std::move(makeFido2)),
      prompt_(std::move(prompt)),
      pool_(pool),
      clock_(std::move(clock)) {}

std::optional<Bytes> SecurityKeyBackEnd::unwrappedAuthenticatorData(const Bytes& cbor) {
  // Major type 2 (a byte string) with its length in the head: in the head
  // itself below 24, else in the 1, 2, 4 or 8 bytes that follow it.
  if (cbor.empty() || (cbor[0] >> 5) != 2) return std::nullopt;
  const unsigned info = cbor[0] & 0x1f;
  std::size_t head = 1;
  std::uint64_t length = info;
  if (info >= 24) {
    if (info > 27) return std::nullopt;
    const std::size_t size = std::size_t{1} << (info - 24);
    if (cbor.size() < 1 + size) return std::nullopt;
    length = 0;
    for (std::size_t i = 0; i < size; ++i) length = (length << 8) | cbor[1 + i];
    head += size;
  }
  if (cbor.size() - head != length) return std::nullopt;
  return Bytes(cbor.begin() + static_cast<std::ptrdiff_t>(head), cbor.end());
}

asio::awaitable<PasskeySheetAssertion> SecurityKeyBackEnd::assertion(
    PasskeyAssertionRequest request) {
  using Step = SecurityKeyPrompt::Step;
  const auto attempt = std::make_shared<SecurityKeyAttempt>(makeFido2_(), pool_, clock_);
  const Bytes clientData = assertionClientDataJSON(request.challenge, request.relyingParty);
  SecurityKeyAttempt* const cancels = attempt.get();
  prompt_->open(request.relyingParty, Step::touchKey, [attempt] { attempt->cancelByPerson(); });
  const OpenDialog dialog(*prompt_);
  SecurityKeyPrompt* const prompt = prompt_.get();

  // Shown until the person has read it, then thrown.
  const auto fail = [attempt, prompt](SecurityKeyError error) -> asio::awaitable<void> {
    const SecurityKeyErrorCase failure = error.kind();
    std::function<void(std::function<void(std::monostate)>)> show =
        [prompt, failure](std::function<void(std::monostate)> read) {
          prompt->showFailure(failure, [read] { read(std::monostate{}); });
        };
    co_await attempt->untilPerson<std::monostate>(std::move(show));
    throw error;
  };
  const auto checkPerson = [cancels] {
    if (cancels->cancelledByPerson())
      throw ASAuthorizationError::error(ASAuthorizationError::canceled);
  };

  // A key, waited for while none is connected.
  const TimeInterval since = clock_->uptime();
  std::vector<std::string> keys;
  for (;;) {
    auto list = [](Fido2& fido) { return fido.keys(); };
    keys = co_await attempt->onKey(std::move(list));
    checkPerson();
    if (!keys.empty()) break;
    if (clock_->uptime() - since >= keyWait) {
      SecurityKeyError noKey(SecurityKeyErrorCase::noKey);
      co_await fail(std::move(noKey));
    }
    prompt_->show(Step::insertKey);
    co_await attempt->pause(keyPoll);
    checkPerson();
  }
  prompt_->show(Step::touchKey);

  const std::string path = keys.front();
  auto open = [path](Fido2& fido) { return fido.open(path); };
  const int opened = co_await attempt->onKey(std::move(open));
  checkPerson();
  if (opened != FIDO_OK) {
    SecurityKeyError failed(SecurityKeyErrorCase::keyFailed, opened);
    co_await fail(std::move(failed));
  }
  auto ask = [](Fido2& fido) { return Verification{fido.hasPin(), fido.hasBuiltInVerification()}; };
  const Verification key = co_await attempt->onKey(std::move(ask));
  checkPerson();
  if (!key.builtIn && !key.hasPin) {
    SecurityKeyError none(SecurityKeyErrorCase::noVerification);
    co_await fail(std::move(none));
  }

  const SHA256Digest digest = sha256(clientData);
  Fido2::AssertionRequest options{request.relyingParty, Bytes(digest.begin(), digest.end()), true};
  bool withPin = !key.builtIn;
  SecurityKeyPrompt::PinQuestion question;
  Answer answer;
  for (;;) {
    std::shared_ptr<const SecurityKeyPin> pin;
    if (withPin) {
      std::function<void(std::function<void(SecurityKeyPin)>)> askPin =
          [prompt, question](std::function<void(SecurityKeyPin)> entered) {
            prompt->askPin(question, std::move(entered));
          };
      std::optional<SecurityKeyPin> entered =
          co_await attempt->untilPerson<SecurityKeyPin>(std::move(askPin));
      checkPerson();
      pin = std::make_shared<const SecurityKeyPin>(std::move(*entered));
      prompt_->show(Step::touchKey);
    }
    options.keyVerifiesTheUser = !withPin;
    auto get = [options, pin](Fido2& fido) {
      Answer result;
      result.status = fido.getAssertion(options, pin ? &pin->text() : nullptr, result.assertions);
      return result;
    };
    answer = co_await attempt->onKey(std::move(get));
    // The person's cancel wins over whatever the key answered meanwhile.
    checkPerson();
    if (answer.status == FIDO_OK) break;
    if (answer.status == FIDO_ERR_KEEPALIVE_CANCEL || answer.status == FIDO_ERR_OPERATION_DENIED) {
      // Cancelled on the key itself.
      throw ASAuthorizationError::error(ASAuthorizationError::canceled);
    }
    if (answer.status == FIDO_ERR_PIN_INVALID && withPin) {
      auto retries = [](Fido2& fido) {
        int left = -1;
        return fido.pinRetries(left) == FIDO_OK ? std::optional<int>(left) : std::nullopt;
      };
      const std::optional<int> left = co_await attempt->onKey(std::move(retries));
      question = {true, left};
      continue;
    }
    // The key's own verification could not be had: its PIN serves.
    const bool wantsPin = answer.status == FIDO_ERR_PIN_REQUIRED ||
                          answer.status == FIDO_ERR_UV_BLOCKED ||
                          answer.status == FIDO_ERR_UV_INVALID;
    if (wantsPin && !withPin && key.hasPin) {
      withPin = true;
      continue;
    }
    const std::optional<SecurityKeyError> failure = failureOf(answer.status, key);
    co_await fail(*failure);
  }

  PasskeySheetAssertion result{{}, clientData, std::nullopt, std::nullopt};
  if (!answer.assertions.empty()) {
    // Without a credential list a key may hold several passkeys for the
    // relying party; the first it gives is the one it offers.
    Fido2::Assertion& first = answer.assertions.front();
    result.credentialId = std::move(first.credentialId);
    result.rawAuthenticatorData = unwrappedAuthenticatorData(first.authenticatorData);
    if (!first.signature.empty()) result.signature = std::move(first.signature);
  }
  co_return result;
}

}  // namespace kavori
