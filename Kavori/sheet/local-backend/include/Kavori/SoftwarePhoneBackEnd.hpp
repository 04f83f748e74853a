#pragma once

// Only in builds for the local back end (KAVORI_LOCAL_BACKEND): no other
// build has this file on its include path.

#include <filesystem>

#include "Kavori/PasskeySheetBackEnd.hpp"
#include "platform/Async.hpp"

namespace kavori {

// The passkey sheet's assertions from the local back end's software phone,
// which stands in for the person's phone and its passkey: each request runs
//   node <phone> --state <state folder> --challenge <base64url challenge>
// (no shell; Node found on the PATH) and reads the one JSON line it prints,
// every byte string base64url:
//   {"credentialId":…,"clientDataJSON":…,"authenticatorData":…,"signature":…}
// The phone signs for the back end's own auth domain, with its own client
// data. A phone cannot be cancelled by the person; a cancelled caller ends in
// CancellationError once the phone has answered (it answers at once).
class SoftwarePhoneBackEnd final : public PasskeySheetBackEnd {
 public:
  // The phone program of this source tree.
  static std::filesystem::path builtInPhone();

  // `state`: the running back end's state folder, which holds the phone's
  // passkey. The pool must outlive the back end.
  SoftwarePhoneBackEnd(std::filesystem::path state, WorkerPool& pool,
                       std::filesystem::path phone = builtInPhone());

  // Throws SoftwarePhoneError.
  asio::awaitable<PasskeySheetAssertion> assertion(PasskeyAssertionRequest request) override;

  // The assertion in the phone's answer. Throws SoftwarePhoneError
  // (unreadable); a field it leaves out is nothing.
  static PasskeySheetAssertion decoded(std::string_view answer);

 private:
  std::filesystem::path state_;
  WorkerPool& pool_;
  std::filesystem::path phone_;
};

}  // namespace kavori
