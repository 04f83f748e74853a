#include "KavoriCredentialProvider/ProviderAnswer.hpp"

#include <nlohmann/json.hpp>

#include "AppFoundation/Base64URL.hpp"

namespace kavori {

using Reason = ProviderRequestEnd::Reason;

int ProviderAnswer::code(Reason reason) {
  switch (reason) {
    case Reason::userCanceled:
      return 1;
    case Reason::failed:
      return 0;
    case Reason::credentialIdentityNotFound:
      return 101;
    case Reason::userInteractionRequired:
      return 100;
  }
  return 0;
}

const char* ProviderAnswer::reasonName(Reason reason) {
  switch (reason) {
    case Reason::userCanceled:
      return "userCanceled";
    case Reason::failed:
      return "failed";
    case Reason::credentialIdentityNotFound:
      return "credentialIdentityNotFound";
    case Reason::userInteractionRequired:
      return "userInteractionRequired";
  }
  return "failed";
}

std::string ProviderAnswer::encode(const ProviderRequestEnd& end,
                                   const std::optional<std::string>& message) {
  nlohmann::ordered_json answer;
  if (const PasskeyAssertion* assertion = end.assertion()) {
    answer["end"] = "completed";
    answer["credential"] = {
        {"credentialID", base64URLEncode(assertion->credentialId)},
        {"userHandle", base64URLEncode(assertion->userHandle)},
        {"relyingParty", assertion->rpId},
        {"signature", base64URLEncode(assertion->signature)},
        {"clientDataHash", base64URLEncode(assertion->clientDataHash)},
        {"authenticatorData", base64URLEncode(assertion->authenticatorData)},
    };
  } else {
    const Reason reason = *end.reason();
    answer["end"] = "cancelled";
    answer["reason"] = reasonName(reason);
    answer["error"] = {{"domain", errorDomain}, {"code", code(reason)}};
    if (message) answer["message"] = *message;
  }
  // Replacement keeps a message built from the caller's bytes writable.
  return answer.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string ProviderAnswer::configurationCompleted() {
  return R"({"end":"configurationCompleted"})";
}

}  // namespace kavori
