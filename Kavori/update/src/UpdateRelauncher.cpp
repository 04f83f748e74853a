#include "Kavori/UpdateRelauncher.hpp"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "Kavori/BundleFacts.hpp"
#include "Kavori/SilentUpdateDriver.hpp"
#include "Kavori/UpdateStaging.hpp"
#include "platform/DetachedProgram.hpp"
#include "platform/FileDescriptor.hpp"
#include "platform/FileUserDefaults.hpp"
#include "platform/POSIXError.hpp"

namespace kavori {
namespace {

constexpr std::string_view bundleFlag = "--bundle";
constexpr std::string_view previousFlag = "--previous";
constexpr std::string_view defaultsFlag = "--defaults";

// Waits until one of `descriptors` can be read; its index.
std::size_t waitForEither(const std::vector<int>& descriptors) {
  std::vector<pollfd> polled;
  for (const int fd : descriptors) polled.push_back({fd, POLLIN, 0});
  for (;;) {
    if (::poll(polled.data(), polled.size(), -1) < 0) {
      if (errno == EINTR) continue;
      throw POSIXError::fromErrno();
    }
    for (std::size_t i = 0; i < polled.size(); ++i) {
      // No process behind the descriptor: nothing tells when to go on.
      if (polled[i].revents & POLLNVAL) throw POSIXError(EBADF);
      if (polled[i].revents != 0) return i;
    }
  }
}

// A descriptor of a process, not its number: the number could be someone
// else's by the time it is looked at. (glibc 2.36 declares pidfd_open
// without C linkage for C++.)
FileDescriptor processDescriptor(pid_t pid) {
  FileDescriptor fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (!fd) throw POSIXError::fromErrno();
  return fd;
}

void drain(int fd) {
  std::array<char, 4096> buffer;
  while (::read(fd, buffer.data(), buffer.size()) > 0) {
  }
}

// The app of `bundle`, started as the person's session would start it.
pid_t startApp(const std::filesystem::path& bundle) {
  const auto facts = BundleFacts::read(bundle);
  if (!facts) throw POSIXError(ENOEXEC);
  return startDetachedProcess(facts->executable, {});
}

}  // namespace

std::vector<std::string> UpdateRelauncher::arguments(const Plan& plan) {
  return {std::string(bundleFlag), plan.bundle.string(),      std::string(previousFlag),
          plan.previous.string(),  std::string(defaultsFlag), plan.defaultsFolder.string(),
          plan.defaultsSuite};
}

std::optional<UpdateRelauncher::Plan> UpdateRelauncher::parse(
    const std::vector<std::string>& arguments) {
  if (arguments.size() != 7 || arguments[0] != bundleFlag || arguments[2] != previousFlag ||
      arguments[4] != defaultsFlag) {
    return std::nullopt;
  }
  for (const auto& argument : arguments) {
    if (argument.empty()) return std::nullopt;
  }
  return Plan{arguments[1], arguments[3], arguments[5], arguments[6]};
}

pid_t UpdateRelauncher::start(const Plan& plan, pid_t quitting) {
  const FileDescriptor process = processDescriptor(quitting);
  return startDetachedProcess(plan.previous / "Contents" / "MacOS" / programName, arguments(plan),
                              process.get());
}

int UpdateRelauncher::run(const Plan& plan, int quitting) {
  const std::string key(SilentUpdateDriver::startedByUpdateKey);
  FileDescriptor held;
  try {
    held = UpdateStaging::hold(plan.previous);
  } catch (const POSIXError&) {
    // Nothing to keep the old bundle safe with: the new one starts all the same.
  }
  try {
    waitForEither({quitting});
    FileUserDefaults defaults(plan.defaultsFolder, plan.defaultsSuite);
    // Watched before the flag is first read, so no removal goes unseen.
    const FileDescriptor changes(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    if (!changes || ::inotify_add_watch(changes.get(), plan.defaultsFolder.c_str(),
                                        IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE) < 0) {
      throw POSIXError::fromErrno();
    }
    const auto started = [&] { return defaults.boolean(key) != true; };

    bool putBack = false;
    try {
      const pid_t app = startApp(plan.bundle);
      const FileDescriptor appProcess = processDescriptor(app);
      for (;;) {
        if (started()) break;
        if (waitForEither({changes.get(), appProcess.get()}) == 0) {
          drain(changes.get());
          continue;
        }
        // It ended: did it take the flag on its way?
        int status = 0;
        ::waitpid(app, &status, 0);
        putBack = !started();
        break;
      }
    } catch (const POSIXError&) {
      putBack = true;
    }

    std::error_code ignored;
    if (!putBack) {
      std::filesystem::remove_all(plan.previous, ignored);
      return 0;
    }
    UpdateStaging::exchange(plan.bundle, plan.previous);
    try {
      defaults.remove(key);
    } catch (const std::exception&) {
      // The old app then takes its start for one after an update: harmless.
    }
    try {
      startApp(plan.bundle);
    } catch (const POSIXError&) {
      // The person starts it.
    }
    std::filesystem::remove_all(plan.previous, ignored);
    return 1;
  } catch (const std::exception&) {
    return 2;
  }
}

}  // namespace kavori
