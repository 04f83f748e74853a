#include "platform/LAAuthenticationContext.hpp"

#include "platform/Error.hpp"

namespace kavori {
namespace {

namespace flags = SecAccessControlFlags;

// The ways of confirming that a constraint accepts.
enum Way : std::uint32_t { biometryOfTheCurrentSet = 1, otherBiometry = 2, password = 4 };

std::uint32_t waysAccepted(std::uint32_t constraint) {
  switch (constraint) {
    case flags::userPresence:
      return biometryOfTheCurrentSet | otherBiometry | password;
    case flags::biometryAny:
      return biometryOfTheCurrentSet | otherBiometry;
    case flags::biometryCurrentSet:
      return biometryOfTheCurrentSet;
    case flags::devicePasscode:
      return password;
  }
  return 0;
}

constexpr std::uint32_t constraints[] = {flags::userPresence, flags::biometryAny,
                                         flags::biometryCurrentSet, flags::devicePasscode};

// The ways a control's constraints accept, joined by "or" (a single
// constraint included). Nothing for constraints joined by "and", which one
// confirmation alone does not meet here.
std::optional<std::uint32_t> waysOf(const SecAccessControl& control) {
  std::uint32_t ways = 0;
  int count = 0;
  for (const std::uint32_t constraint : constraints) {
    if ((control.flags() & constraint) == 0) continue;
    ways |= waysAccepted(constraint);
    ++count;
  }
  if (count > 1 && (control.flags() & flags::orConstraints) == 0) return std::nullopt;
  return ways;
}

}  // namespace

void LAAuthenticationContext::evaluateAccessControl(const SecAccessControl& accessControl,
                                                    LAAccessControlOperation,
                                                    const VerificationPrompt& prompt) {
  if (!verifier_) {
    // LocalAuthentication's "not interactive": there is nobody to ask.
    throw PlatformError("com.apple.LocalAuthentication", -1004, "no user verification here");
  }
  evaluated_.reset();
  verifier_->verify(accessControl, prompt);
  evaluated_ = accessControl;
}

bool LAAuthenticationContext::satisfies(const SecAccessControl& keyControl) const {
  if (!evaluated_ || !evaluated_->requiresUserVerification()) return false;
  const auto confirmed = waysOf(*evaluated_);
  const auto accepted = waysOf(keyControl);
  if (!confirmed || !accepted || *confirmed == 0) return false;
  return (*confirmed & ~*accepted) == 0;
}

}  // namespace kavori
