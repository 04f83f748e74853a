// The credential provider's entry: started once per request by its caller,
// it builds its object graph, reads one request from standard input, answers
// it on standard output and exits once the answer's follow-up work (the
// flushes, the post to the app, the renewal) has finished. A caller that
// closes our input while the request is open has gone: the request is
// dismissed, as when the system's sheet goes away, and the program ends.
#include <fcntl.h>
#include <unistd.h>

#include <asio/io_context.hpp>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>

#include "KavoriCredentialProvider/Composition.hpp"
#include "KavoriCredentialProvider/CredentialProviderController.hpp"
#include "KavoriCredentialProvider/FrameExtensionContext.hpp"
#include "KavoriCredentialProvider/ProviderInput.hpp"
#include "KavoriCredentialProvider/ProviderMessage.hpp"
#include "KavoriCredentialProvider/ProviderProtocolError.hpp"
#include "platform/Clock.hpp"
#include "platform/Random.hpp"

#ifdef KAVORI_TEST_BUILD
#include "ScriptedPerson.hpp"
#else
#include "KavoriCredentialProvider/ModuleStepScreens.hpp"
#endif

namespace {

// Printed, then a plain exit: a configuration that cannot work is no crash.
constexpr int cannotStart = 70;
// No answer was given.
constexpr int unanswered = 1;

[[noreturn]] void stop(const std::string& message) {
  std::fprintf(stderr, "KavoriCredentialProvider: %s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(cannotStart);
}

// Makes descriptors 0, 1 and 2 exist before anything is opened: a file
// opened while one of them is missing would take its number, and the answer
// meant for the caller, or a log line, would be written into it. A missing
// one becomes /dev/null. Gives whether standard output was there to answer
// on; false also when a missing one cannot be made.
bool standardDescriptorsReady() {
  bool output = true;
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    if (descriptor == STDOUT_FILENO) output = false;
    // The lowest free number: this one, as the ones below it exist.
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened != descriptor) return false;
  }
  return output;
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

// Everything one run serves its request with; it outlives the core's run.
struct Run {
  kavori::Executor core;
  kavori::UserDirectories directories;
  std::optional<kavori::Composition> composition;
  std::shared_ptr<kavori::FrameExtensionContext> context;
  kavori::ProviderInput input;
  std::shared_ptr<kavori::CredentialProviderController> controller;
  bool followedUp = false;

  // The input is watched until the answer's follow-up has finished and the
  // request has ended (a screen may wait for the person after the answer).
  void stopWatchingWhenDone() {
    if (followedUp && context->hasAnswered()) input.stop();
  }
};

// The caller closing its end of the input while the request is open is the
// sheet going away: the request is dismissed (which answers it and releases
// the lock) and the program ends at once, without waiting for a
// confirmation the person may never give.
asio::awaitable<void> watchTheCaller(Run* run) {
  const bool gone = co_await run->input.ended();
  if (!gone || !run->controller->requests()->hasOpenRequest()) co_return;
  run->controller->viewDidDisappear();
  std::_Exit(run->context->answered() ? 0 : unanswered);
}

asio::awaitable<void> serve(Run* run) {
  std::optional<kavori::ProviderMessage> message;
  try {
    const std::string payload = co_await run->input.readRequest();
    message = kavori::ProviderMessage::decode(payload);
  } catch (const kavori::ProviderProtocolError& e) {
    run->context->refuseInput(e.description());
    co_return;
  }
  run->controller = kavori::CredentialProviderController::create(
      std::move(*run->composition), run->context, run->core,
      std::make_shared<kavori::SystemRandom>());
  run->context->afterAnswer([run] { run->stopWatchingWhenDone(); });
  auto watch = [run]() -> asio::awaitable<void> { co_await watchTheCaller(run); };
  const kavori::Task<void> watching = kavori::Task<void>::spawn(run->core, std::move(watch));

  if (answersWithTheView(*message))
    run->controller->loadView(stepScreens(run->directories, run->core));
  run->controller->handle(*message);
  const kavori::Task<void> answering = run->controller->answering();
  if (answering) {
    try {
      co_await answering.value();
    } catch (const std::exception&) {
      // Cancelled with its request, or failed after the answer: either way
      // its end is told to diagnostics by the provider.
    }
  }
  run->followedUp = true;
  run->stopWatchingWhenDone();
}

}  // namespace

int main() {
  if (!standardDescriptorsReady()) return unanswered;
  // A caller that goes away before the answer must not kill us mid-write.
  std::signal(SIGPIPE, SIG_IGN);

  asio::io_context io;
  kavori::WorkerPool workers(2);
  const kavori::DirectoryBundle bundle = kavori::DirectoryBundle::main();
  const kavori::UserDirectories directories = kavori::UserDirectories::fromEnvironment();

  Run run{.core = io.get_executor(),
          .directories = directories,
          .composition = kavori::Composition::build(kavori::Composition::Platform{
              .bundle = &bundle,
              .directories = directories,
              .authentication = localAuthentication(directories),
              .workers = &workers,
              .core = io.get_executor(),
              .fatal = [](const std::string& message) { stop(message); }}),
          .context = std::make_shared<kavori::FrameExtensionContext>(STDOUT_FILENO),
          .input = kavori::ProviderInput(io.get_executor(), STDIN_FILENO,
                                         std::make_shared<kavori::SystemClock>()),
          .controller = nullptr};
  Run* const serving = &run;
  auto body = [serving]() -> asio::awaitable<void> { co_await serve(serving); };
  const kavori::Task<void> served = kavori::Task<void>::spawn(io.get_executor(), std::move(body));
  kavori::runCore(io, workers);
  return run.context->answered() ? 0 : unanswered;
}
