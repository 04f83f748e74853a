#pragma once

#include <string_view>
#include <variant>

#include "MacCore/PasskeyAssertionRequest.hpp"

namespace kavori {

// One request of the caller, one per entry point of the credential-provider
// extension point (docs/credential-provider-protocol.md gives the JSON).
struct ProviderMessage {
  // "provideCredential": the person picked a credential identity. Only a
  // passkey identity can be answered; `passkey` is nothing for another kind.
  struct ProvideCredential {
    std::optional<PasskeyAssertionRequest> passkey;
    bool operator==(const ProvideCredential&) const = default;
  };
  // "passkeyCredentialList": a relying party's request parameters.
  struct PasskeyCredentialList {
    PasskeyAssertionRequest request;
    bool operator==(const PasskeyCredentialList&) const = default;
  };
  // "credentialList": service identifiers only (passwords); not served.
  struct CredentialList {
    bool operator==(const CredentialList&) const = default;
  };
  // "passkeyRegistration": not served.
  struct PasskeyRegistration {
    bool operator==(const PasskeyRegistration&) const = default;
  };
  // "configuration": the extension's configuration interface.
  struct Configuration {
    bool operator==(const Configuration&) const = default;
  };
  // "provideWithoutUserInteraction": never answered.
  struct WithoutUserInteraction {
    bool operator==(const WithoutUserInteraction&) const = default;
  };

  using Value = std::variant<ProvideCredential, PasskeyCredentialList, CredentialList,
                             PasskeyRegistration, Configuration, WithoutUserInteraction>;

  Value value;

  // The request in one frame's payload. Throws ProviderProtocolError: notJSON
  // for bytes that are no JSON document, badRequest for a document that is no
  // request (the message names the member). Members it does not know are
  // ignored.
  static ProviderMessage decode(std::string_view payload);

  bool operator==(const ProviderMessage&) const = default;
};

}  // namespace kavori
