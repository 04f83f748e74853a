#include "platform/DetachedProgram.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/ArgumentVector.hpp"
#include "platform/FileDescriptor.hpp"
#include "platform/POSIXError.hpp"

extern char** environ;

namespace kavori {
namespace {

// posix_spawn's attribute and file-action objects, destroyed when they go.
class SpawnSettings {
 public:
  SpawnSettings() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attributes_);
  }
  ~SpawnSettings() {
    ::posix_spawnattr_destroy(&attributes_);
    ::posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  // Detached and clean: a session of its own, no descriptor of ours but
  // the passed one (the extension's standard input and output are its
  // message channel), no blocked or ignored signal, and no hold on our
  // working folder. The first failure's error number, 0 when all is set.
  int detached(int passed) {
    sigset_t none;
    sigset_t all;
    ::sigemptyset(&none);
    ::sigfillset(&all);
    ::sigdelset(&all, SIGKILL);
    ::sigdelset(&all, SIGSTOP);
    int result = 0;
    const auto step = [&result](int r) {
      if (result == 0) result = r;
    };
    // First, before 0 to 2 are reopened: the passed descriptor may be one of them.
    if (passed >= 0) step(::posix_spawn_file_actions_adddup2(&actions_, passed, 3));
    step(::posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0));
    step(::posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0));
    step(::posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0));
    step(::posix_spawn_file_actions_addclosefrom_np(&actions_, passed >= 0 ? 4 : 3));
    step(::posix_spawn_file_actions_addchdir_np(&actions_, "/"));
    step(::posix_spawnattr_setsigmask(&attributes_, &none));
    step(::posix_spawnattr_setsigdefault(&attributes_, &all));
    step(::posix_spawnattr_setflags(
        &attributes_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
    return result;
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

// The program outlives the wait only if it keeps running; whenever it ends,
// it must not stay behind as a zombie of ours.
void reapInTheBackground(pid_t pid) {
  try {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to wait with: the program runs all the same.
  }
}

}  // namespace

pid_t startDetachedProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments, int passed) {
  // dup2 onto itself would leave its close-on-exec flag as it is.
  FileDescriptor copy;
  if (passed == 3) {
    copy = FileDescriptor(::fcntl(passed, F_DUPFD_CLOEXEC, 4));
    if (!copy) throw POSIXError::fromErrno();
    passed = copy.get();
  }
  SpawnSettings settings;
  if (const int error = settings.detached(passed); error != 0) throw POSIXError(error);
  const ArgumentVector words(program, arguments);
  pid_t pid = 0;
  // glibc reports a failed exec here too, so 0 means the program runs.
  if (const int error = ::posix_spawn(&pid, words.program(), settings.actions(),
                                      settings.attributes(), words.argv(), environ);
      error != 0) {
    throw POSIXError(error);
  }
  return pid;
}

bool startDetached(const std::filesystem::path& program,
                   const std::vector<std::string>& arguments) {
  try {
    reapInTheBackground(startDetachedProcess(program, arguments));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace kavori
