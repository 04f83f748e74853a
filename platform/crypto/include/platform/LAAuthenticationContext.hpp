#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/SecAccessControl.hpp"
#include "platform/UserVerifier.hpp"

namespace kavori {

// What a key use that an access control guards is for, with the platform's
// values.
enum class LAAccessControlOperation : std::int64_t {
  createItem = 0,
  useItem = 1,
  createKey = 2,
  useKeySign = 3,
  useKeyDecrypt = 4,
  useKeyKeyExchange = 5,
};

// A local-authentication context that a key use consumes: the person is
// verified on it once, for an access control, and the Secure Enclave then
// accepts it as the key's authentication context, so that the key signs
// without asking again. The access control it was evaluated with decides
// which keys it opens: only keys that accept every way the person may have
// confirmed (a context evaluated with the password alone opens a key that
// takes biometry or the password; one evaluated with biometry or the
// password does not open a key that takes biometry alone).
//
// Used by one thread at a time; make a fresh one for each key use.
class LAAuthenticationContext {
 public:
  explicit LAAuthenticationContext(std::shared_ptr<UserVerifier> verifier)
      : verifier_(std::move(verifier)) {}
  LAAuthenticationContext(const LAAuthenticationContext&) = delete;
  LAAuthenticationContext& operator=(const LAAuthenticationContext&) = delete;

  // Asks the person to confirm, as `accessControl` allows, showing `prompt`.
  // Blocks until answered. Throws the verifier's error (the
  // local-authentication domain's codes) and then stays unevaluated.
  void evaluateAccessControl(const SecAccessControl& accessControl,
                             LAAccessControlOperation operation,
                             const VerificationPrompt& prompt);

  bool isEvaluated() const { return evaluated_.has_value(); }
  // Whether a confirmation on this context stands for one that `keyControl`
  // asks for.
  bool satisfies(const SecAccessControl& keyControl) const;

 private:
  std::shared_ptr<UserVerifier> verifier_;
  std::optional<SecAccessControl> evaluated_;
};

}  // namespace kavori
