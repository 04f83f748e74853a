#pragma once

#include <memory>
#include <optional>

#include "KavoriCredentialProvider/Composition.hpp"
#include "KavoriCredentialProvider/ExtensionContext.hpp"
#include "KavoriCredentialProvider/ProviderMessage.hpp"
#include "KavoriCredentialProvider/ProviderStepScreens.hpp"
#include "MacCore/ProviderRequests.hpp"
#include "platform/Async.hpp"
#include "platform/Random.hpp"

namespace kavori {

// The extension's controller: it turns each entry point of the platform into
// an operation of the request state machine and each end of a request into
// the platform context's completion or cancellation. Platform-neutral; the
// program's entry feeds it the caller's request.
//
// Confined to the core executor, as every entry point is.
class CredentialProviderController final
    : public std::enable_shared_from_this<CredentialProviderController> {
 public:
  static std::shared_ptr<CredentialProviderController> create(
      Composition composition, std::shared_ptr<ExtensionContext> context, Executor core,
      std::shared_ptr<RandomSource> random);

  // Shows the step view: every change of the request state machine's
  // snapshot reaches `screens` until the request ends.
  void loadView(std::shared_ptr<ProviderStepScreens> screens);
  void viewDidDisappear();
  void prepareInterfaceForExtensionConfiguration();
  void provideCredentialWithoutUserInteraction();
  // Nothing: the picked identity is not a passkey identity.
  void prepareInterfaceToProvideCredential(std::optional<PasskeyAssertionRequest> request);
  void prepareCredentialList(PasskeyAssertionRequest request);
  void prepareCredentialListForServiceIdentifiers();
  void prepareInterfaceForPasskeyRegistration();

  // The entry point that `message` stands for.
  void handle(const ProviderMessage& message);

  // Made on first use, kept for the controller's lifetime.
  const std::shared_ptr<ProviderRequests>& requests();
  // The running answer: it goes on after the end (flushes, the post to the
  // app, the renewal); the process lives until it has finished.
  const Task<void>& answering() const { return answering_; }

 private:
  CredentialProviderController(Composition composition, std::shared_ptr<ExtensionContext> context,
                               Executor core, std::shared_ptr<RandomSource> random);
  void ended(const ProviderRequestEnd& end);
  asio::awaitable<void> watch(std::shared_ptr<ProviderStepScreens> screens);

  Composition composition_;
  std::shared_ptr<ExtensionContext> context_;
  Executor core_;
  std::shared_ptr<RandomSource> random_;
  std::shared_ptr<ProviderRequests> requests_;
  std::shared_ptr<ProviderStepScreens> screens_;
  Task<void> answering_;
  Task<void> view_;
};

}  // namespace kavori
