#include "Kavori/SystemPasskeySheet.hpp"

#include <exception>

#include "Kavori/ASAuthorizationError.hpp"
#include "Kavori/SystemPasskeySheetFailure.hpp"

namespace kavori {

SystemPasskeySheet::SystemPasskeySheet(std::string authDomain,
                                       std::shared_ptr<PasskeySheetBackEnd> backEnd)
    : authDomain_(std::move(authDomain)), backEnd_(std::move(backEnd)) {}

asio::awaitable<std::optional<SignInAssertion>> SystemPasskeySheet::signIn(Bytes challenge) {
  if (showing_) throw SystemPasskeySheetFailure(SystemPasskeySheetFailureCase::alreadyShowing);
  showing_ = true;
  PasskeyAssertionRequest request{authDomain_, std::move(challenge)};
  std::optional<PasskeySheetAssertion> answer;
  std::exception_ptr failure;
  try {
    answer = co_await backEnd_->assertion(std::move(request));
  } catch (...) {
    failure = std::current_exception();
  }
  showing_ = false;

  if (failure) {
    if (ASAuthorizationError::isCancel(failure)) co_return std::nullopt;
    std::rethrow_exception(failure);
  }
  if (!answer->rawAuthenticatorData || !answer->signature) {
    throw SystemPasskeySheetFailure(SystemPasskeySheetFailureCase::incompleteAssertion);
  }
  co_return SignInAssertion{std::move(answer->credentialId), std::move(answer->rawClientDataJSON),
                            std::move(*answer->rawAuthenticatorData),
                            std::move(*answer->signature)};
}

}  // namespace kavori
