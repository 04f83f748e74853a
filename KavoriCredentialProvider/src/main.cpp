// The credential provider's entry: started once per request by its caller,
// it builds its object graph, reads one request from standard input, answers
// it on standard output and exits once the answer's follow-up work (the
// flushes, the post to the app, the renewal) has finished.
#include <unistd.h>

#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "KavoriCredentialProvider/Composition.hpp"
#include "KavoriCredentialProvider/CredentialProviderController.hpp"
#include "KavoriCredentialProvider/FrameExtensionContext.hpp"
#include "KavoriCredentialProvider/ProviderFrames.hpp"
#include "KavoriCredentialProvider/ProviderMessage.hpp"
#include "KavoriCredentialProvider/ProviderProtocolError.hpp"
#include "platform/Random.hpp"

#ifdef KAVORI_TEST_BUILD
#include "ScriptedPerson.hpp"
#else
#include "KavoriCredentialProvider/ModuleStepScreens.hpp"
#endif

namespace {

// Printed, then a plain exit: a configuration that cannot work is no crash.
constexpr int cannotStart = 70;

[[noreturn]] void stop(const std::string& message) {
  std::fprintf(stderr, "KavoriCredentialProvider: %s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(cannotStart);
}

// Chosen when the program is built; the shipped program has no other.
kavori::LocalAuthenticationServices localAuthentication(
    [[maybe_unused]] const kavori::UserDirectories& directories) {
#ifdef KAVORI_TEST_BUILD
  return kavori::LocalAuthenticationServices::simulated(directories);
#else
  return kavori::LocalAuthenticationServices::system();
#endif
}

std::shared_ptr<kavori::ProviderStepScreens> stepScreens(
    [[maybe_unused]] const kavori::UserDirectories& directories, kavori::Executor core) {
#ifdef KAVORI_TEST_BUILD
  return std::make_shared<kavori::ScriptedPerson>(kavori::ScriptedPerson::file(directories), core);
#else
  return std::make_shared<kavori::ModuleStepScreens>(core,
                                                     kavori::ModuleStepScreens::besideTheProgram());
#endif
}

bool answersWithTheView(const kavori::ProviderMessage& message) {
  using M = kavori::ProviderMessage;
  return std::holds_alternative<M::ProvideCredential>(message.value) ||
         std::holds_alternative<M::PasskeyCredentialList>(message.value);
}

}  // namespace

int main() {
  // A caller that goes away before the answer must not kill us mid-write.
  std::signal(SIGPIPE, SIG_IGN);

  asio::io_context io;
  kavori::WorkerPool workers(2);
  const kavori::DirectoryBundle bundle = kavori::DirectoryBundle::main();
  const kavori::UserDirectories directories = kavori::UserDirectories::fromEnvironment();

  kavori::Composition composition = kavori::Composition::build(
      kavori::Composition::Platform{.bundle = &bundle,
                                    .directories = directories,
                                    .authentication = localAuthentication(directories),
                                    .workers = &workers,
                                    .core = io.get_executor(),
                                    .fatal = [](const std::string& message) { stop(message); }});

  const auto context = std::make_shared<kavori::FrameExtensionContext>(STDOUT_FILENO);
  std::optional<kavori::ProviderMessage> message;
  try {
    message = kavori::ProviderMessage::decode(kavori::ProviderFrames::read(STDIN_FILENO));
  } catch (const kavori::ProviderProtocolError& e) {
    context->refuseInput(e.description());
    return context->answered() ? 0 : 1;
  }

  const auto controller = kavori::CredentialProviderController::create(
      std::move(composition), context, io.get_executor(), std::make_shared<kavori::SystemRandom>());
  asio::post(io, [&controller, &message, &directories, &io] {
    if (answersWithTheView(*message))
      controller->loadView(stepScreens(directories, io.get_executor()));
    controller->handle(*message);
  });
  kavori::runCore(io, workers);
  return context->answered() ? 0 : 1;
}
