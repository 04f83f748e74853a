#pragma once

#include "MacCore/ProviderRequestEnd.hpp"
#include "Passkeys/PasskeyAssertion.hpp"

namespace kavori {

// The platform's side of the one request the extension was started for: it
// completes the request with a credential, cancels it with the platform's
// error code, or completes a configuration request.
class ExtensionContext {
 public:
  virtual ~ExtensionContext() = default;

  virtual void completeAssertionRequest(const PasskeyAssertion& credential) = 0;
  virtual void cancelRequest(ProviderRequestEnd::Reason reason) = 0;
  virtual void completeExtensionConfigurationRequest() = 0;
};

}  // namespace kavori
