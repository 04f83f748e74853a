#include "platform/PolkitUserVerifier.hpp"

#include <unistd.h>

#include "DBusConnection.hpp"
#include "PolkitAuthority.hpp"
#include "SiteNotice.hpp"
#include "platform/LocalAuthentication.hpp"

namespace kavori {

PolkitUserVerifier::PolkitUserVerifier(SystemAuthenticationSettings settings,
                                       int verifyTimeoutMilliseconds)
    : settings_(std::move(settings)), verifyTimeoutMilliseconds_(verifyTimeoutMilliseconds) {}

void PolkitUserVerifier::verify(const SecAccessControl& accessControl,
                                const VerificationPrompt& prompt) {
  if (!accessControl.requiresUserVerification()) return;

  std::string problem;
  const auto connection =
      dbus::Connection::open(settings_.busAddress, settings_.checkTimeoutMilliseconds, problem);
  if (!connection) throw PlatformError(LAError::domain, LAError::passcodeNotSet, problem);

  // Shown before the agent asks, withdrawn once it has its answer.
  const bool namesASite = !prompt.relyingParty.empty();
  const std::optional<SiteNotice> notice =
      namesASite ? SiteNotice::show(settings_.sessionBusAddress, prompt,
                                    settings_.checkTimeoutMilliseconds, problem)
                 : std::nullopt;
  if (namesASite && !notice) {
    throw PlatformError(LAError::domain, LAError::notInteractive,
                        "the site to sign in to cannot be shown: " + problem);
  }

  // Names this question, so that it can be withdrawn when it runs out of time.
  const std::string cancellationId =
      "org.kavori." + std::to_string(::getpid()) + "." + std::to_string(++calls_);
  using Result = polkit::Answer::Result;
  const auto answer = polkit::checkAuthorization(*connection, settings_.polkitAction, true,
                                                 cancellationId, verifyTimeoutMilliseconds_);
  switch (answer.result) {
    case Result::authorized:
      return;
    case Result::dismissed:
      throw PlatformError(LAError::domain, LAError::userCancel);
    case Result::timedOut:
      throw PlatformError(LAError::domain, LAError::systemCancel, answer.problem);
    case Result::noAnswer:
      throw PlatformError(LAError::domain, LAError::passcodeNotSet, answer.problem);
    case Result::challenge:
    case Result::refused:
      break;
  }
  throw PlatformError(LAError::domain, LAError::authenticationFailed);
}

}  // namespace kavori
