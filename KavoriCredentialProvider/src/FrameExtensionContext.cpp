#include "KavoriCredentialProvider/FrameExtensionContext.hpp"

#include "KavoriCredentialProvider/ProviderAnswer.hpp"
#include "KavoriCredentialProvider/ProviderFrames.hpp"
#include "KavoriCredentialProvider/ProviderProtocolError.hpp"

namespace kavori {

void FrameExtensionContext::completeAssertionRequest(const PasskeyAssertion& credential) {
  answer(ProviderAnswer::encode(ProviderRequestEnd::completed(credential)));
}

void FrameExtensionContext::cancelRequest(ProviderRequestEnd::Reason reason) {
  answer(ProviderAnswer::encode(ProviderRequestEnd::cancelled(reason)));
}

void FrameExtensionContext::completeExtensionConfigurationRequest() {
  answer(ProviderAnswer::configurationCompleted());
}

void FrameExtensionContext::refuseInput(const std::string& message) {
  answer(ProviderAnswer::encode(ProviderRequestEnd::cancelled(ProviderRequestEnd::Reason::failed),
                                message));
}

void FrameExtensionContext::answer(const std::string& payload) {
  if (written_) return;
  try {
    ProviderFrames::write(descriptor_, payload);
    written_ = true;
  } catch (const ProviderProtocolError&) {
    written_ = false;
  }
  if (afterAnswer_) afterAnswer_();
}

}  // namespace kavori
