#pragma once

#include <functional>
#include <optional>
#include <string>

#include "KavoriCredentialProvider/ExtensionContext.hpp"

namespace kavori {

// The platform context of the program: the request's one answer goes to
// the caller as one frame on `descriptor`. Answers after the first are
// dropped: the caller reads one.
class FrameExtensionContext final : public ExtensionContext {
 public:
  explicit FrameExtensionContext(int descriptor) : descriptor_(descriptor) {}

  void completeAssertionRequest(const PasskeyAssertion& credential) override;
  void cancelRequest(ProviderRequestEnd::Reason reason) override;
  void completeExtensionConfigurationRequest() override;
  // A failed end for an input that was no request, saying why.
  void refuseInput(const std::string& message);

  // Whether an answer was written whole.
  bool answered() const { return written_.value_or(false); }
  // Whether the one answer was given (written or not: the caller may be
  // gone).
  bool hasAnswered() const { return written_.has_value(); }
  // Called after the answer was given.
  void afterAnswer(std::function<void()> then) { afterAnswer_ = std::move(then); }

 private:
  void answer(const std::string& payload);

  int descriptor_;
  // Set once an answer was tried: whether it was written.
  std::optional<bool> written_;
  std::function<void()> afterAnswer_;
};

}  // namespace kavori
