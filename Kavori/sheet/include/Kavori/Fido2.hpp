#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Bytes.hpp"

namespace kavori {

// The few calls of libfido2 that a sign-in with a security key makes, one
// method each, with the library's status codes (FIDO_OK, FIDO_ERR_*) as they
// are. A session opens at most one key. Every call blocks (it talks to the
// key), so each runs on a worker thread, one at a time; only cancel() may be
// called from another thread while getAssertion() waits for the person.
class Fido2 {
 public:
  // What an assertion is asked with.
  struct AssertionRequest {
    std::string relyingParty;
    // SHA-256 of the client data.
    Bytes clientDataHash;
    // The "uv" option set to true: the key verifies the person itself. False
    // leaves the option out, for an assertion authorised by the PIN.
    bool keyVerifiesTheUser = true;

    bool operator==(const AssertionRequest&) const = default;
  };
  // One assertion as the library gives it.
  struct Assertion {
    Bytes credentialId;
    // As the library hands it out: the authenticator data wrapped as a CBOR
    // byte string.
    Bytes authenticatorData;
    Bytes signature;
  };

  virtual ~Fido2() = default;

  // The paths of the keys connected now (fido_dev_info_manifest).
  virtual std::vector<std::string> keys() = 0;
  // Opens the key at `path` (fido_dev_open).
  virtual int open(const std::string& path) = 0;
  // Whether the open key has a PIN set (fido_dev_has_pin) and verifies the
  // person on its own, with a fingerprint say (fido_dev_has_uv).
  virtual bool hasPin() = 0;
  virtual bool hasBuiltInVerification() = 0;
  // The PIN attempts the open key has left (fido_dev_get_retry_count).
  virtual int pinRetries(int& retries) = 0;
  // Asks the open key for an assertion, authorised by `pin` unless null
  // (fido_dev_get_assert); the key's answers land in `assertions`. No
  // credential list is ever given, and the key is asked for the person's
  // presence as it is by default.
  virtual int getAssertion(const AssertionRequest& request, const std::string* pin,
                           std::vector<Assertion>& assertions) = 0;
  // Ends what the open key is asked for now (fido_dev_cancel); the waiting
  // call then answers FIDO_ERR_KEEPALIVE_CANCEL. Nothing when no key is open.
  virtual void cancel() = 0;
};

}  // namespace kavori
