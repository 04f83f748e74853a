#include "Kavori/SoftwarePhoneBackEnd.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "AppFoundation/Base64URL.hpp"
#include "Kavori/SoftwarePhoneError.hpp"
#include "platform/ArgumentVector.hpp"
#include "platform/DecodingError.hpp"
#include "platform/FileDescriptor.hpp"
#include "platform/JSONDecoding.hpp"
#include "platform/ProgramPath.hpp"

extern char** environ;

namespace kavori {
namespace {

// The phone's answer is one short line; anything longer is no answer.
constexpr std::size_t answerLimit = 64 * 1024;

struct Run {
  int status = -1;
  std::string output;
};

// Runs the program with `arguments`, its standard output read whole (up to
// the limit), its standard input /dev/null and its standard error ours.
Run runToEnd(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) {
    throw SoftwarePhoneError(SoftwarePhoneErrorCase::notStarted, "no pipe");
  }
  FileDescriptor reading(pipe[0]);
  FileDescriptor writing(pipe[1]);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, writing.get(), 1);
  ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  const ArgumentVector words(program, arguments);
  pid_t pid = 0;
  const int spawned =
      ::posix_spawn(&pid, words.program(), &actions, nullptr, words.argv(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  writing.reset();
  if (spawned != 0) {
    throw SoftwarePhoneError(SoftwarePhoneErrorCase::notStarted, program.string());
  }
  Run run;
  char buffer[4096];
  for (;;) {
    const auto n = ::read(reading.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (run.output.size() < answerLimit) run.output.append(buffer, static_cast<std::size_t>(n));
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

Bytes bytesMember(const JSONDecoding::Json& answer, const std::string& key) {
  const auto text = JSONDecoding::requiredString(answer, key, {});
  auto bytes = base64URLDecode(text);
  if (!bytes)
    throw SoftwarePhoneError(SoftwarePhoneErrorCase::unreadable, key + " is no base64url");
  return std::move(*bytes);
}

std::optional<Bytes> optionalBytes(const JSONDecoding::Json& answer, const std::string& key) {
  if (!JSONDecoding::optional(answer, key)) return std::nullopt;
  return bytesMember(answer, key);
}

}  // namespace

std::filesystem::path SoftwarePhoneBackEnd::builtInPhone() {
  return KAVORI_SOFTWARE_PHONE;
}

SoftwarePhoneBackEnd::SoftwarePhoneBackEnd(std::filesystem::path state, WorkerPool& pool,
                                           std::filesystem::path phone)
    : state_(std::move(state)), pool_(pool), phone_(std::move(phone)) {}

PasskeySheetAssertion SoftwarePhoneBackEnd::decoded(std::string_view answer) {
  try {
    const auto json = JSONDecoding::parse(bytesOf(answer));
    const auto& object = JSONDecoding::object(json, {});
    return {bytesMember(object, "credentialId"), bytesMember(object, "clientDataJSON"),
            optionalBytes(object, "authenticatorData"), optionalBytes(object, "signature")};
  } catch (const DecodingError& error) {
    throw SoftwarePhoneError(SoftwarePhoneErrorCase::unreadable, error.what());
  }
}

asio::awaitable<PasskeySheetAssertion> SoftwarePhoneBackEnd::assertion(
    PasskeyAssertionRequest request) {
  const std::string challenge = base64URLEncode(request.challenge);
  const std::filesystem::path phone = phone_;
  const std::filesystem::path state = state_;
  auto sign = [phone, state, challenge] {
    const auto node = findProgram("node");
    if (!node) throw SoftwarePhoneError(SoftwarePhoneErrorCase::notStarted, "no node on the PATH");
    return runToEnd(*node, {phone.string(), "--state", state.string(), "--challenge", challenge});
  };
  const Run run = co_await pool_.run(std::move(sign));
  co_await checkCancellation();
  if (run.status != 0) {
    throw SoftwarePhoneError(SoftwarePhoneErrorCase::failed,
                             "the phone ended with status " + std::to_string(run.status));
  }
  co_return decoded(run.output);
}

}  // namespace kavori
