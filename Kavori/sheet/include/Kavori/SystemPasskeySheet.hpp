#pragma once

#include <memory>
#include <string>

#include "Kavori/PasskeySheetBackEnd.hpp"
#include "MacCore/PasskeySheet.hpp"

namespace kavori {

// The passkey sheet of the setup's sign-in. Linux has no system sheet and no
// client of the phone's cross-device transport, so the sheet is this state
// machine over a back end that gets the assertion: showing from the moment a
// sign-in asks until its back end answers, idle otherwise, one sheet at a
// time. One per setup window; used on the core executor.
class SystemPasskeySheet final : public PasskeySheet {
 public:
  // `authDomain`: the relying party of every sign-in (the configured auth
  // domain).
  SystemPasskeySheet(std::string authDomain, std::shared_ptr<PasskeySheetBackEnd> backEnd);

  // Throws SystemPasskeySheetFailure alreadyShowing at once while a sheet
  // shows (that sheet keeps its caller), and incompleteAssertion for an
  // answer without authenticator data or signature. Nothing when the person
  // cancelled (the authorization domain's 1001, and only that); every other
  // failure of the back end as it came, cancellation included.
  asio::awaitable<std::optional<SignInAssertion>> signIn(Bytes challenge) override;

  bool isShowing() const { return showing_; }

 private:
  std::string authDomain_;
  std::shared_ptr<PasskeySheetBackEnd> backEnd_;
  bool showing_ = false;
};

}  // namespace kavori
