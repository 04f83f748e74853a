#include "KavoriCredentialProvider/CredentialProviderController.hpp"

#include <utility>

#include "platform/Observation.hpp"

namespace kavori {

using Reason = ProviderRequestEnd::Reason;

std::shared_ptr<CredentialProviderController> CredentialProviderController::create(
    Composition composition, std::shared_ptr<ExtensionContext> context, Executor core,
    std::shared_ptr<RandomSource> random) {
  return std::shared_ptr<CredentialProviderController>(new CredentialProviderController(
      std::move(composition), std::move(context), std::move(core), std::move(random)));
}

CredentialProviderController::CredentialProviderController(
    Composition composition, std::shared_ptr<ExtensionContext> context, Executor core,
    std::shared_ptr<RandomSource> random)
    : composition_(std::move(composition)),
      context_(std::move(context)),
      core_(std::move(core)),
      random_(std::move(random)) {}

const std::shared_ptr<ProviderRequests>& CredentialProviderController::requests() {
  if (!requests_) {
    // Weak: an end that comes after the controller went does nothing.
    std::weak_ptr<CredentialProviderController> weak = weak_from_this();
    requests_ = ProviderRequests::create(
        composition_.provider, composition_.app, composition_.assertions,
        [weak](const ProviderRequestEnd& end) {
          if (const auto controller = weak.lock()) controller->ended(end);
        },
        core_, random_);
  }
  return requests_;
}

void CredentialProviderController::ended(const ProviderRequestEnd& end) {
  if (screens_) screens_->close();
  view_.cancel();
  if (const PasskeyAssertion* assertion = end.assertion()) {
    context_->completeAssertionRequest(*assertion);
  } else {
    context_->cancelRequest(*end.reason());
  }
}

asio::awaitable<void> CredentialProviderController::watch(
    std::shared_ptr<ProviderStepScreens> screens) {
  const std::shared_ptr<ProviderRequests> requests = this->requests();
  AsyncStream<std::monostate> changes =
      observationChanges(core_, [requests] { (void)requests->snapshot(); });
  while (true) {
    const std::optional<std::monostate> change = co_await changes.next();
    if (!change) co_return;
    screens->show(requests->snapshot(), requests);
  }
}

void CredentialProviderController::loadView(std::shared_ptr<ProviderStepScreens> screens) {
  screens_ = screens;
  std::weak_ptr<CredentialProviderController> weak = weak_from_this();
  view_ = Task<void>::spawn(core_, [weak, screens]() -> asio::awaitable<void> {
    const auto controller = weak.lock();
    if (!controller) co_return;
    co_await controller->watch(screens);
  });
}

void CredentialProviderController::viewDidDisappear() {
  requests()->dismiss();
}

void CredentialProviderController::prepareInterfaceForExtensionConfiguration() {
  requests()->abandon();
  if (screens_) screens_->close();
  view_.cancel();
  context_->completeExtensionConfigurationRequest();
}

void CredentialProviderController::provideCredentialWithoutUserInteraction() {
  requests()->refuse(Reason::userInteractionRequired);
}

void CredentialProviderController::prepareInterfaceToProvideCredential(
    std::optional<PasskeyAssertionRequest> request) {
  if (!request) {
    requests()->refuse(Reason::failed);
    return;
  }
  answering_ = requests()->answer(std::move(*request));
}

void CredentialProviderController::prepareCredentialList(PasskeyAssertionRequest request) {
  answering_ = requests()->answer(std::move(request));
}

void CredentialProviderController::prepareCredentialListForServiceIdentifiers() {
  requests()->refuse(Reason::failed);
}

void CredentialProviderController::prepareInterfaceForPasskeyRegistration() {
  requests()->refuse(Reason::failed);
}

void CredentialProviderController::handle(const ProviderMessage& message) {
  using M = ProviderMessage;
  std::visit(
      [this](const auto& entry) {
        using T = std::decay_t<decltype(entry)>;
        if constexpr (std::is_same_v<T, M::ProvideCredential>) {
          prepareInterfaceToProvideCredential(entry.passkey);
        } else if constexpr (std::is_same_v<T, M::PasskeyCredentialList>) {
          prepareCredentialList(entry.request);
        } else if constexpr (std::is_same_v<T, M::CredentialList>) {
          prepareCredentialListForServiceIdentifiers();
        } else if constexpr (std::is_same_v<T, M::PasskeyRegistration>) {
          prepareInterfaceForPasskeyRegistration();
        } else if constexpr (std::is_same_v<T, M::Configuration>) {
          prepareInterfaceForExtensionConfiguration();
        } else {
          provideCredentialWithoutUserInteraction();
        }
      },
      message.value);
}

}  // namespace kavori
