#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "platform/PropertyList.hpp"
#include "platform/Workspace.hpp"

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

  // Detached and clean: a session of its own, no descriptor of ours (the
  // extension's standard input and output are its message channel), no
  // blocked or ignored signal, and no hold on our working folder.
  bool detached() {
    sigset_t none;
    sigset_t all;
    ::sigemptyset(&none);
    ::sigfillset(&all);
    ::sigdelset(&all, SIGKILL);
    ::sigdelset(&all, SIGSTOP);
    return ::posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0) == 0 &&
           ::posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0) == 0 &&
           ::posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0) == 0 &&
           ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3) == 0 &&
           ::posix_spawn_file_actions_addchdir_np(&actions_, "/") == 0 &&
           ::posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
           ::posix_spawnattr_setsigdefault(&attributes_, &all) == 0 &&
           ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                                        POSIX_SPAWN_SETSIGDEF) == 0;
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

bool startDetached(const std::filesystem::path& executable, std::string_view argument) {
  SpawnSettings settings;
  if (!settings.detached()) return false;
  std::string program = executable.string();
  std::string launch(argument);
  char* argv[] = {program.data(), launch.data(), nullptr};
  pid_t pid = 0;
  // glibc reports a failed exec here too, so 0 means the program runs.
  if (::posix_spawn(&pid, program.c_str(), settings.actions(), settings.attributes(), argv,
                    environ) != 0) {
    return false;
  }
  // The application outlives the wait only if it keeps running; whenever it
  // ends, it must not stay behind as a zombie of ours.
  try {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to wait with: the program runs all the same.
  }
  return true;
}

}  // namespace

std::optional<std::filesystem::path> SystemWorkspace::executable(
    const std::filesystem::path& bundle) {
  std::ifstream in(bundle / "Contents" / "Info.plist", std::ios::binary);
  if (!in) return std::nullopt;
  const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto info = parsePropertyList(bytes);
  const auto* dictionary = info ? info->asDictionary() : nullptr;
  if (!dictionary) return std::nullopt;
  const auto entry = dictionary->find("CFBundleExecutable");
  const auto* name = entry == dictionary->end() ? nullptr : entry->second.asString();
  // The name must not lead out of the bundle's MacOS folder.
  if (!name || name->empty() || *name == "." || *name == ".." ||
      name->find('/') != std::string::npos || name->find('\0') != std::string::npos) {
    return std::nullopt;
  }
  return bundle / "Contents" / "MacOS" / *name;
}

asio::awaitable<bool> SystemWorkspace::openApplication(std::filesystem::path bundle,
                                                       OpenConfiguration configuration) {
  auto start = [bundle = std::move(bundle), activates = configuration.activates]() noexcept {
    try {
      const auto program = executable(bundle);
      return program.has_value() && startDetached(*program, activates ? LaunchArgument::activate
                                                                      : LaunchArgument::background);
    } catch (const std::exception&) {
      return false;
    }
  };
  co_return co_await pool_.run(std::move(start));
}

}  // namespace kavori
